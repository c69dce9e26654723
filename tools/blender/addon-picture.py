# The README's picture of Blender with a model imported by the add-on, made
# by scripts/make-pictures in Blender's window under Xvfb, in a scratch home
# whose preferences keep the splash screen away:
#
#   blender --python tools/blender/addon-picture.py -- ADDON_ZIP PROGRAMS MODEL DATA OUT.png
#
# The add-on is installed from its zip and enabled, the model imported with
# its skins; the Animation workspace shows it textured at a frame of its
# first sequence, its skin, its shape keys and its NLA tracks. Once the window has
# drawn itself it is saved whole and Blender quits.
import sys

import bpy

ZIP, PROGRAMS, MODEL, DATA, OUT = sys.argv[sys.argv.index("--") + 1:][:5]


def prepare():
    bpy.ops.preferences.addon_install(filepath=ZIP)
    bpy.ops.preferences.addon_enable(module="io_qorvane_mvm")
    bpy.context.preferences.addons["io_qorvane_mvm"].preferences.programs_folder = PROGRAMS
    for obj in list(bpy.data.objects):
        bpy.data.objects.remove(obj)
    bpy.ops.import_scene.qorvane_mvm(filepath=MODEL, data_directory=DATA)
    bpy.context.scene.frame_set(4)
    window = bpy.context.window_manager.windows[0]
    with bpy.context.temp_override(window=window):
        bpy.context.window.workspace = bpy.data.workspaces["Animation"]


def arrange():
    window = bpy.context.window_manager.windows[0]
    if window.workspace.name != "Animation":
        return 0.5  # the switch of workspace takes effect at a later redraw
    screen = window.screen
    by_size = sorted(screen.areas, key=lambda a: a.width * a.height)
    views = [a for a in by_size if a.type == 'VIEW_3D']
    sheets = [a for a in by_size if a.type == 'DOPESHEET_EDITOR']
    skin = next((i for i in bpy.data.images if i.packed_file), None)
    for area in screen.areas:
        region = next(r for r in area.regions if r.type == 'WINDOW')
        with bpy.context.temp_override(window=window, screen=screen, area=area, region=region):
            if area == views[-1]:
                space = area.spaces.active
                space.shading.type = 'SOLID'
                space.shading.color_type = 'TEXTURE'
                bpy.ops.view3d.view_axis(type='FRONT')
                bpy.ops.view3d.view_orbit(angle=0.6, type='ORBITRIGHT')
                bpy.ops.view3d.view_orbit(angle=0.3, type='ORBITUP')
                bpy.ops.view3d.view_selected()
                space.region_3d.view_distance *= 1.6
            elif area.type == 'VIEW_3D' and skin:
                # The skin that came with the model, beside it.
                area.ui_type = 'IMAGE_EDITOR'
                area.spaces.active.image = skin
            elif area.type == 'PROPERTIES':
                area.spaces.active.context = 'DATA'
            elif area == sheets[-1]:
                area.ui_type = 'NLA_EDITOR'
    bpy.app.timers.register(expand, first_interval=1.0)
    return None


def expand():
    window = bpy.context.window_manager.windows[0]
    screen = window.screen
    for area in screen.areas:
        region = next(r for r in area.regions if r.type == 'WINDOW')
        with bpy.context.temp_override(window=window, screen=screen, area=area, region=region):
            if area.type == 'NLA_EDITOR':
                bpy.ops.anim.channels_expand(all=True)
                bpy.ops.nla.view_all()
            elif area.type == 'IMAGE_EDITOR':
                bpy.ops.image.view_all(fit_view=True)
    bpy.app.timers.register(shoot, first_interval=2.0)
    return None


def shoot():
    window = bpy.context.window_manager.windows[0]
    with bpy.context.temp_override(window=window, screen=window.screen):
        bpy.ops.screen.screenshot(filepath=OUT)
        bpy.ops.wm.quit_blender()
    return None


def start():
    prepare()
    bpy.app.timers.register(arrange, first_interval=0.5)
    return None


# Each step once the window has handled the one before.
bpy.app.timers.register(start, first_interval=1.0)

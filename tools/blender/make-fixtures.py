# Makes the Blender-exported test models of the importer's tests
# (tests/importer/blender/*.glb) with Blender's own glTF exporter, as a
# modder's Blender would write them. Run by hand when they need remaking;
# the tests only read the committed files:
#
#   blender -b --factory-startup --python tools/blender/make-fixtures.py -- OUT_DIR
#
# skinned.glb: a square column 4 high (rings of 4 vertices at heights 0 to
#   4) on an armature of two bones, "lower" (0 to 2) and "upper" (2 to 4);
#   rings 0 and 1 follow lower, ring 2 both halves, rings 3 and 4 upper.
#   Action "bend": upper turns a quarter round about its own X axis from
#   frame 1 to frame 11, linearly, at 15 frames a second. skinned.fbx: the
#   same scene by the FBX exporter (which writes centimetres).
# shapekeys.glb: a 3 x 3 grid of vertices 1 apart, centred on the origin,
#   with shape keys "Raise" (the middle vertex up by 1) and "Tilt" (each
#   vertex up by half its x). Action "wave": Raise 0 -> 1 -> 0 over frames
#   1, 6, 11 and Tilt 0 -> 1 over frames 1 to 11, linearly, at 15 a second.
# flatcube.glb, smoothcube.glb: Blender's own cube (side 2, round the
#   origin, with its UV map), shaded flat and shaded smooth.
# scene.glb, scene.fbx, scene.obj, scene.dae: one small scene written by
#   each exporter with the options its File > Export dialog starts with: a
#   block 2 long (x), 1 deep (y) and 0.5 high (z) in its own axes, turned 30
#   degrees about z and placed at (1, 2, 3), in a scene of metres (Blender's
#   default units).
import math
import os
import sys

# Debian 12's numpy no longer has numpy.bool, which the glTF exporter of
# its Blender still uses.
import numpy

numpy.bool = bool

import bpy

out = sys.argv[sys.argv.index("--") + 1] if "--" in sys.argv else "."
os.makedirs(out, exist_ok=True)


def clear_scene():
    bpy.ops.wm.read_factory_settings(use_empty=True)
    scene = bpy.context.scene
    scene.render.fps = 15
    scene.frame_start = 1
    scene.frame_end = 11
    return scene


def linear(action):
    for curve in action.fcurves:
        for point in curve.keyframe_points:
            point.interpolation = "LINEAR"


def export(path):
    bpy.ops.export_scene.gltf(filepath=path, export_format="GLB", export_animations=True, export_skins=True,
                              export_morph=True, export_morph_normal=True, export_apply=False,
                              export_yup=True)


def skinned():
    scene = clear_scene()
    half = 0.25
    corners = [(-half, -half), (half, -half), (half, half), (-half, half)]
    verts = [(x, y, float(z)) for z in range(5) for (x, y) in corners]
    faces = []
    for z in range(4):
        for c in range(4):
            a, b = z * 4 + c, z * 4 + (c + 1) % 4
            faces.append((a, b, b + 4, a + 4))
    mesh = bpy.data.meshes.new("column")
    mesh.from_pydata(verts, [], faces)
    mesh.update()
    column = bpy.data.objects.new("column", mesh)
    scene.collection.objects.link(column)

    armature_data = bpy.data.armatures.new("rig")
    rig = bpy.data.objects.new("rig", armature_data)
    scene.collection.objects.link(rig)
    bpy.context.view_layer.objects.active = rig
    bpy.ops.object.mode_set(mode="EDIT")
    lower = armature_data.edit_bones.new("lower")
    lower.head, lower.tail = (0, 0, 0), (0, 0, 2)
    upper = armature_data.edit_bones.new("upper")
    upper.head, upper.tail = (0, 0, 2), (0, 0, 4)
    upper.parent = lower
    upper.use_connect = True
    bpy.ops.object.mode_set(mode="OBJECT")

    column.parent = rig
    modifier = column.modifiers.new("rig", "ARMATURE")
    modifier.object = rig
    groups = {name: column.vertex_groups.new(name=name) for name in ("lower", "upper")}
    for v in range(len(verts)):
        ring = v // 4
        if ring < 2:
            groups["lower"].add([v], 1.0, "REPLACE")
        elif ring == 2:
            groups["lower"].add([v], 0.5, "REPLACE")
            groups["upper"].add([v], 0.5, "REPLACE")
        else:
            groups["upper"].add([v], 1.0, "REPLACE")

    rig.animation_data_create()
    action = bpy.data.actions.new("bend")
    rig.animation_data.action = action
    bone = rig.pose.bones["upper"]
    bone.rotation_mode = "QUATERNION"
    scene.frame_set(1)
    bone.rotation_quaternion = (1, 0, 0, 0)
    bone.keyframe_insert("rotation_quaternion", frame=1)
    bone.rotation_quaternion = (math.cos(math.pi / 4), math.sin(math.pi / 4), 0, 0)
    bone.keyframe_insert("rotation_quaternion", frame=11)
    linear(action)
    export(os.path.join(out, "skinned.glb"))
    bpy.ops.export_scene.fbx(filepath=os.path.join(out, "skinned.fbx"))


def shape_keys():
    scene = clear_scene()
    verts = [(float(x), float(y), 0.0) for y in (-1, 0, 1) for x in (-1, 0, 1)]
    faces = [(0, 1, 4, 3), (1, 2, 5, 4), (3, 4, 7, 6), (4, 5, 8, 7)]
    mesh = bpy.data.meshes.new("sheet")
    mesh.from_pydata(verts, [], faces)
    mesh.update()
    sheet = bpy.data.objects.new("sheet", mesh)
    scene.collection.objects.link(sheet)
    sheet.shape_key_add(name="Basis")
    raise_key = sheet.shape_key_add(name="Raise")
    raise_key.data[4].co.z = 1.0
    tilt = sheet.shape_key_add(name="Tilt")
    for i, (x, _, _) in enumerate(verts):
        tilt.data[i].co.z = x / 2
    keys = mesh.shape_keys
    keys.animation_data_create()
    action = bpy.data.actions.new("wave")
    keys.animation_data.action = action
    for frame, raised, tilted in ((1, 0, 0), (6, 1, None), (11, 0, 1)):
        raise_key.value = raised
        raise_key.keyframe_insert("value", frame=frame)
        if tilted is not None:
            tilt.value = tilted
            tilt.keyframe_insert("value", frame=frame)
    linear(action)
    export(os.path.join(out, "shapekeys.glb"))


def cubes():
    for name, smooth in (("flatcube", False), ("smoothcube", True)):
        clear_scene()
        bpy.ops.mesh.primitive_cube_add(size=2)
        cube = bpy.context.active_object
        cube.name = name
        for polygon in cube.data.polygons:
            polygon.use_smooth = smooth
        export(os.path.join(out, name + ".glb"))


def scene_in_every_format():
    clear_scene()
    bpy.ops.mesh.primitive_cube_add(size=1)
    block = bpy.context.active_object
    block.name = "block"
    for v in block.data.vertices:
        v.co.x *= 2
        v.co.z *= 0.5
    block.location = (1, 2, 3)
    block.rotation_euler = (0, 0, math.radians(30))
    path = os.path.join(out, "scene")
    export(path + ".glb")
    bpy.ops.export_scene.fbx(filepath=path + ".fbx")
    bpy.ops.wm.obj_export(filepath=path + ".obj", export_materials=False)
    bpy.ops.wm.collada_export(filepath=path + ".dae")


skinned()
shape_keys()
cubes()
scene_in_every_format()

"""Qorvane models (.mvm) in Blender, through qortools' own programs:
meshscope exports a model for the import, qormvm builds the export."""

bl_info = {
    "name": "Qorvane MVM models",
    "author": "Qortools maintainers",
    "version": (1, 0),
    "blender": (3, 4, 0),
    "location": "File > Import > Qorvane model (.mvm), File > Export > Qorvane model (.mvm)",
    "description": "Imports and exports Qorvane models, their frames as shape keys and their sequences as actions",
    "category": "Import-Export",
}

if "bpy" in locals():
    import importlib

    importlib.reload(glbfile)
    importlib.reload(programs)
    importlib.reload(mvm_import)
    importlib.reload(mvm_export)

import bpy
from bpy.props import BoolProperty, CollectionProperty, EnumProperty, FloatProperty, IntProperty, StringProperty
from bpy.types import AddonPreferences, Operator, PropertyGroup
from bpy_extras.io_utils import ExportHelper, ImportHelper

from . import glbfile, mvm_export, mvm_import, programs


class QorvanePreferences(AddonPreferences):
    bl_idname = __name__

    programs_folder: StringProperty(
        name="Programs folder",
        description="The folder that holds meshscope and qormvm; empty: they are found on PATH",
        subtype='DIR_PATH',
    )

    def draw(self, context):
        self.layout.prop(self, "programs_folder")


def failure(path, error):
    """An error's text that names the file it concerns."""
    text = str(error)
    return text if text.startswith(path + ":") else "%s: %s" % (path, text)


def programs_folder(context):
    addon = context.preferences.addons.get(__name__)
    return addon.preferences.programs_folder if addon else ""


class IMPORT_SCENE_OT_qorvane_mvm(Operator, ImportHelper):
    """Import a Qorvane model: its frames as shape keys, its sequences as actions"""

    bl_idname = "import_scene.qorvane_mvm"
    bl_label = "Import Qorvane model"
    bl_options = {'REGISTER', 'UNDO', 'PRESET'}

    filename_ext = ".mvm"
    filter_glob: StringProperty(default="*.mvm", options={'HIDDEN'})

    data_directory: StringProperty(
        name="Data directory",
        description="The game's data folder, where the skins are found, loose or in its packages "
                    "(empty: the viewer's own)",
        subtype='DIR_PATH',
    )
    fps: IntProperty(
        name="Frame rate",
        description="Frames a second at which the sequences are keyed (the scene's rate is set to it)",
        default=15, min=1, max=1000,
    )

    def invoke(self, context, event):
        if not self.data_directory:
            self.data_directory = programs.viewer_data_directory()
        return ImportHelper.invoke(self, context, event)

    def execute(self, context):
        data = self.data_directory or programs.viewer_data_directory()
        try:
            obj = mvm_import.import_model(context, self.filepath, data, self.fps, programs_folder(context),
                                          self.report)
        except (programs.ProgramError, glbfile.GlbError) as e:
            self.report({'ERROR'}, failure(self.filepath, e))
            return {'CANCELLED'}
        keys = obj.data.shape_keys
        self.report({'INFO'}, "Imported %s: %d frames, %d sequences, %d skins" % (
            obj.name, len(keys.key_blocks) - 1, len(keys.animation_data.nla_tracks), len(obj.data.materials)))
        return {'FINISHED'}


class QorvaneActionChoice(PropertyGroup):
    name: StringProperty()
    use: BoolProperty(name="Export", default=True)


class EXPORT_SCENE_OT_qorvane_mvm(Operator, ExportHelper):
    """Export the selected meshes (or every visible one) and their actions as a Qorvane model"""

    bl_idname = "export_scene.qorvane_mvm"
    bl_label = "Export Qorvane model"
    bl_options = {'PRESET'}

    filename_ext = ".mvm"
    filter_glob: StringProperty(default="*.mvm", options={'HIDDEN'})

    fps: IntProperty(
        name="Frame rate",
        description="Frames a second sampled from each action",
        default=15, min=1, max=1000,
    )
    all_actions: BoolProperty(
        name="All actions",
        description="Every action of the meshes, their armatures and shape keys; else those ticked below",
        default=True,
    )
    actions: CollectionProperty(type=QorvaneActionChoice)
    bounds: EnumProperty(
        name="Bounds",
        items=[('frame', "Each frame", "Each frame packed in its own box: the finest steps"),
               ('shared', "Shared", "One box for all frames: parts that do not move stay still")],
        default='frame',
    )
    version: EnumProperty(
        name="Version",
        items=[('1', "1", "A byte per axis"), ('2', "2", "11, 10 and 11 bits per vertex: finer steps")],
        default='1',
    )
    scale: FloatProperty(name="Scale", description="Multiplies every position", default=1.0, min=1e-6, max=1e6)
    edges: EnumProperty(
        name="Edges",
        items=[('keep', "Hard edges kept", "Vertices whose normals differ stay apart, so hard edges stay hard"),
               ('smooth', "Smoothed", "Vertices at one place become one: fewer vertices, every edge smooth")],
        default='keep',
    )
    apply_modifiers: BoolProperty(
        name="Apply modifiers",
        description="Apply the meshes' modifiers (but their armatures) as shown; not on meshes with shape keys",
        default=True,
    )
    write_skins: BoolProperty(
        name="Write WAL skins",
        description="Write each material's picture as a WAL at its game path below the skins folder",
        default=True,
    )
    skins_folder: StringProperty(
        name="Skins folder",
        description="Where the WAL skins go (empty: the viewer's data directory)",
        subtype='DIR_PATH',
    )

    def invoke(self, context, event):
        objects = mvm_export.meshes_to_export(context)
        rate = next((o.get("qorvane_fps") for o in objects if o.get("qorvane_fps")), None)
        if rate:
            self.fps = int(rate)
        self.actions.clear()
        for action, _ in mvm_export.actions_of(objects):
            item = self.actions.add()
            item.name = action.name
        if not self.skins_folder:
            self.skins_folder = programs.viewer_data_directory()
        return ExportHelper.invoke(self, context, event)

    def draw(self, context):
        layout = self.layout
        layout.use_property_split = True
        for name in ("fps", "bounds", "version", "scale", "edges", "apply_modifiers", "write_skins"):
            layout.prop(self, name)
        row = layout.row()
        row.enabled = self.write_skins
        row.prop(self, "skins_folder")
        layout.prop(self, "all_actions")
        if not self.all_actions:
            box = layout.box()
            if not self.actions:
                box.label(text="No actions")
            for item in self.actions:
                box.prop(item, "use", text=item.name)

    def execute(self, context):
        skins = ""
        if self.write_skins:
            skins = self.skins_folder or programs.viewer_data_directory()
            if not skins:
                self.report({'WARNING'}, "No WAL skins written: the viewer has no data directory; choose a skins folder")
        options = programs.BuildOptions(fps=self.fps, bounds=self.bounds, version=int(self.version),
                                        scale=self.scale, smooth=self.edges == 'smooth', skins_out=skins)
        chosen = None if self.all_actions else [item.name for item in self.actions if item.use]
        try:
            result = mvm_export.export_model(context, self.filepath, options, chosen, self.apply_modifiers,
                                             programs_folder(context), self.report)
        except (programs.ProgramError, glbfile.GlbError) as e:
            self.report({'ERROR'}, failure(self.filepath, e))
            return {'CANCELLED'}
        for note in result.notes:
            self.report({'INFO'}, note)
        for warning in result.warnings:
            self.report({'WARNING'}, warning)
        for written in result.written:
            self.report({'INFO'}, "Wrote " + written)
        # Last, so that the status bar shows it.
        self.report({'INFO'}, "Built " + result.summary)
        return {'FINISHED'}


def menu_import(self, context):
    self.layout.operator(IMPORT_SCENE_OT_qorvane_mvm.bl_idname, text="Qorvane model (.mvm)")


def menu_export(self, context):
    self.layout.operator(EXPORT_SCENE_OT_qorvane_mvm.bl_idname, text="Qorvane model (.mvm)")


classes = (
    QorvanePreferences,
    QorvaneActionChoice,
    IMPORT_SCENE_OT_qorvane_mvm,
    EXPORT_SCENE_OT_qorvane_mvm,
)


def register():
    for cls in classes:
        bpy.utils.register_class(cls)
    bpy.types.TOPBAR_MT_file_import.append(menu_import)
    bpy.types.TOPBAR_MT_file_export.append(menu_export)


def unregister():
    bpy.types.TOPBAR_MT_file_export.remove(menu_export)
    bpy.types.TOPBAR_MT_file_import.remove(menu_import)
    for cls in reversed(classes):
        bpy.utils.unregister_class(cls)

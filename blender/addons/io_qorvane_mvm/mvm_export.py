"""Blender's meshes into a model: Blender's glTF exporter writes them with
the chosen actions to a temporary file, each action as an animation of its
own, and ``qormvm build`` makes the model of it. Blender's state (actions,
NLA tracks, selection, frame) is put back as it was, whatever happens."""

import os
import tempfile

import bpy

from . import glbfile, programs


def meshes_to_export(context):
    """The selected mesh objects, or every visible one when none is."""
    selected = [o for o in context.selected_objects if o.type == 'MESH']
    if selected:
        return selected
    return [o for o in context.view_layer.objects if o.type == 'MESH' and o.visible_get()]


def rigs_of(objects):
    """The armatures that deform `objects`."""
    rigs = []
    for obj in objects:
        candidates = [m.object for m in obj.modifiers if m.type == 'ARMATURE' and m.object]
        if obj.parent and obj.parent.type == 'ARMATURE':
            candidates.append(obj.parent)
        for rig in candidates:
            if rig not in rigs:
                rigs.append(rig)
    return rigs


def _animated_ids(objects):
    """Everything of the export that an action can animate: the rigs first
    (an unassigned action goes to the first that it fits), then the
    objects, then their shape keys."""
    ids = list(rigs_of(objects)) + list(objects)
    ids += [o.data.shape_keys for o in objects if o.data.shape_keys]
    return ids


def _fits(action, target):
    """True when every curve of `action` animates something of `target`."""
    if action.id_root not in ('OBJECT', 'KEY') or not action.fcurves:
        return False
    if (action.id_root == 'KEY') != isinstance(target, bpy.types.Key):
        return False
    for curve in action.fcurves:
        try:
            target.path_resolve(curve.data_path)
        except ValueError:
            return False
    return True


def actions_of(objects):
    """(action, what it animates) for each action of the export: those
    assigned to the rigs, objects and shape keys (active or on NLA
    tracks), then the other actions of the file that fit one of them."""
    ids = _animated_ids(objects)
    found = []
    seen = set()
    for target in ids:
        data = target.animation_data
        if not data:
            continue
        assigned = [data.action] if data.action else []
        assigned += [s.action for t in data.nla_tracks for s in t.strips if s.action]
        for action in assigned:
            if action.name not in seen:
                seen.add(action.name)
                found.append((action, target))
    for action in bpy.data.actions:
        if action.name in seen:
            continue
        target = next((t for t in ids if _fits(action, t)), None)
        if target is not None:
            seen.add(action.name)
            found.append((action, target))
    return found


class _KeptState:
    """Blender's state that the export changes, put back on leaving."""

    def __init__(self, context, ids):
        self.context = context
        self.ids = ids

    def __enter__(self):
        view_layer = self.context.view_layer
        self.selected = [o for o in view_layer.objects if o.select_get()]
        self.active = view_layer.objects.active
        self.frame = self.context.scene.frame_current
        self.animation = []
        for target in self.ids:
            data = target.animation_data
            if data is None:
                self.animation.append((target, None, None, None))
            else:
                tracks = [(t.name, t.mute) for t in data.nla_tracks]
                self.animation.append((target, data.action, tracks, len(tracks)))
        return self

    def __exit__(self, *error):
        for target, action, kept, count in self.animation:
            data = target.animation_data
            if kept is None:
                if data is not None:
                    target.animation_data_clear()
                continue
            while len(data.nla_tracks) > count:
                data.nla_tracks.remove(data.nla_tracks[-1])
            for track, (name, mute) in zip(data.nla_tracks, kept):
                track.name = name
                track.mute = mute
            data.action = action
        view_layer = self.context.view_layer
        for obj in view_layer.objects:
            obj.select_set(obj in self.selected)
        view_layer.objects.active = self.active
        self.context.scene.frame_set(self.frame)
        return False


def _give_numpy_bool_back():
    """Blender 3.4's glTF add-on still calls numpy.bool, an alias that NumPy
    1.24 removed (Debian 12 ships both); the exporter fails without it."""
    import numpy

    # Looked up in the module's own names: asking NumPy for the removed name
    # prints a FutureWarning on every export.
    if "bool" not in vars(numpy):
        numpy.bool = bool


def _gltf_export(path, apply_modifiers, animations):
    """Blender's glTF exporter with the options an export needs; options
    that a later Blender no longer has are left out, and where it chooses
    what to export by a mode, each NLA track becomes an animation."""
    _give_numpy_bool_back()
    options = dict(filepath=path, export_format='GLB', use_selection=True, export_apply=apply_modifiers,
                   export_yup=True, export_texcoords=True, export_normals=True, export_materials='EXPORT',
                   export_image_format='AUTO', export_cameras=False, export_lights=False, export_extras=False,
                   export_skins=True, export_morph=True, export_morph_normal=True,
                   export_animations=animations, export_frame_range=False, export_force_sampling=True,
                   export_nla_strips=True, export_anim_single_armature=False, export_reset_pose_bones=True,
                   export_current_frame=False)
    properties = bpy.ops.export_scene.gltf.get_rna_type().properties
    mode = properties.get("export_animation_mode")
    if mode is not None and "NLA_TRACKS" in {item.identifier for item in mode.enum_items}:
        options["export_animation_mode"] = 'NLA_TRACKS'
    bpy.ops.export_scene.gltf(**{k: v for k, v in options.items() if k in properties.keys()})


def _image_name(material):
    """The name of the picture a material shows: the image that feeds its
    shader's colour, else its first image."""
    if not material or not material.use_nodes or not material.node_tree:
        return ""
    nodes = material.node_tree.nodes
    for node in nodes:
        if node.type == 'BSDF_PRINCIPLED':
            for link in node.inputs["Base Color"].links:
                if link.from_node.type == 'TEX_IMAGE' and link.from_node.image:
                    return link.from_node.image.name
    for node in nodes:
        if node.type == 'TEX_IMAGE' and node.image:
            return node.image.name
    return ""


def export_model(context, path, options, chosen, apply_modifiers, programs_folder, report):
    """Exports the meshes to the model at ``path``. ``chosen`` names the
    actions to take (None: all of them). Returns qormvm's BuildResult;
    raises ProgramError with a text for the user (nothing is written)."""
    objects = meshes_to_export(context)
    if not objects:
        raise programs.ProgramError("there is no mesh to export: select mesh objects, or show some")
    qormvm = programs.find_program("qormvm", programs_folder)
    rigs = rigs_of(objects)
    actions = [(a, t) for a, t in actions_of(objects) if chosen is None or a.name in chosen]
    if chosen is not None:
        for name in sorted(set(chosen) - {a.name for a, _ in actions}):
            report({'WARNING'}, 'The action "%s" animates none of the meshes exported' % name)

    keyed = [o for o in objects if o.data.shape_keys]
    shaped = [o.name for o in keyed if any(m.type != 'ARMATURE' and m.show_viewport for m in o.modifiers)]
    if apply_modifiers and shaped:
        report({'WARNING'}, "Modifiers are not applied, as that would lose shape keys: %s" % ", ".join(shaped))
    apply = apply_modifiers and not keyed

    model_name = os.path.splitext(os.path.basename(path))[0]
    with tempfile.TemporaryDirectory(prefix="qorvane-export-") as scratch:
        glb = os.path.join(scratch, model_name + ".glb")
        ids = _animated_ids(objects)
        with _KeptState(context, ids):
            # Each action on a track of its own, named after it, which the
            # exporter makes an animation. The other tracks are muted and
            # renamed, as the exporter still takes muted shape-key tracks
            # and joins tracks of one name into one animation.
            for target in ids:
                if target.animation_data:
                    if target.animation_data.use_tweak_mode:
                        raise programs.ProgramError("Leave the NLA editor's tweak mode before exporting")
                    target.animation_data.action = None
                    for n, track in enumerate(target.animation_data.nla_tracks):
                        track.mute = True
                        track.name = "qorvane-kept-%d" % n
            for action, target in actions:
                data = target.animation_data or target.animation_data_create()
                track = data.nla_tracks.new()
                track.name = action.name
                track.strips.new(action.name, int(action.frame_range[0]), action)
            view_layer = context.view_layer
            for obj in view_layer.objects:
                obj.select_set(obj in objects or obj in rigs)
            _gltf_export(glb, apply, bool(actions))
        with open(glb, "rb") as f:
            data = f.read()

        slots = []
        for name in glbfile.material_slots(data):
            material = bpy.data.materials.get(name) if name is not None else None
            slots.append((_image_name(material), material.name) if material else None)
        skins = programs.skin_paths(slots, model_name)
        exported = glbfile.animation_names(data)
        animations = [a.name for a, _ in actions if a.name in exported]
        for action, _ in actions:
            if action.name not in exported:
                report({'WARNING'}, 'The action "%s" moves nothing that is exported' % action.name)
        argv = programs.build_command(qormvm, glb, path, options, skins, animations)
        status, out, err = programs.run(argv)
        if status != 0:
            raise programs.ProgramError(programs.error_text(qormvm, out, err).replace(glb, "the exported scene"))
        return programs.read_build_output(out, err, glb, "the exported scene")

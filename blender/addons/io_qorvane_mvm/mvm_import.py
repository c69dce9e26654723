"""A model into Blender: ``meshscope --export`` writes it as a binary glTF
(its skins found in the data directory, loose or in packages), which is
read here and made into one mesh object with a shape key per frame, an
action per sequence on an NLA track of its own, and a material per skin
slot."""

import os
import tempfile

import bpy
import numpy

from . import glbfile, programs

# Where a picture goes if the user unpacks it: beside the .blend.
UNPACK_FOLDER = "//textures/"


def import_model(context, path, data_directory, fps, programs_folder, report):
    """Imports the model at ``path``; returns the new object. Raises
    ProgramError or GlbError with a text for the user."""
    meshscope = programs.find_program("meshscope", programs_folder)
    qormvm = programs.find_program("qormvm", programs_folder)
    skin_names = [s for s in programs.model_info(qormvm, path).get("skins", [])]
    with tempfile.TemporaryDirectory(prefix="qorvane-import-") as scratch:
        glb = os.path.join(scratch, "model.glb")
        status, out, err = programs.run(programs.export_model_command(meshscope, path, glb, data_directory))
        if status != 0:
            raise programs.ProgramError(programs.error_text(meshscope, out, err))
        for warning in programs.warnings_of_export(err):
            report({'WARNING'}, warning)
        with open(glb, "rb") as f:
            model = glbfile.read_exported_model(f.read())
        name = os.path.splitext(os.path.basename(path))[0]
        materials = [_material(part, skin_names, scratch, n) for n, part in enumerate(model.parts)]
    obj = _mesh_object(context, name, model, materials)
    _actions(obj, model)
    scene = context.scene
    scene.render.fps = fps
    scene.render.fps_base = 1.0
    scene.frame_start = 1
    scene.frame_end = max(1, sum(len(frames) for _, frames in model.sequences))
    scene.frame_set(1)
    # The export dialog starts from the rate the model came in at.
    obj["qorvane_fps"] = fps
    return obj


def _game_path(part, skin_names):
    if part.slot is not None and 0 <= part.slot < len(skin_names) and skin_names[part.slot]:
        return skin_names[part.slot]
    return part.image_name or part.material or "untextured"


def _material(part, skin_names, scratch, n):
    """A material named with the skin's game path, its picture (packed
    into the .blend, named the same) drawn as the game draws it: no shine,
    an alpha mask where the skin has one."""
    game_path = _game_path(part, skin_names)
    material = bpy.data.materials.new(game_path)
    material.use_nodes = True
    nodes = material.node_tree.nodes
    shader = next((node for node in nodes if node.type == 'BSDF_PRINCIPLED'), None)
    if shader is None:
        return material
    # (Blender 4 names the shine "Specular IOR Level".)
    for name, value in (("Specular", 0.0), ("Specular IOR Level", 0.0), ("Roughness", 1.0)):
        if name in shader.inputs:
            shader.inputs[name].default_value = value
    if not part.image:
        return material
    file = os.path.join(scratch, "skin%d.png" % n)
    with open(file, "wb") as f:
        f.write(part.image)
    image = bpy.data.images.load(file, check_existing=False)
    image.pack()
    image.name = game_path
    image.filepath_raw = UNPACK_FOLDER + os.path.basename(os.path.splitext(game_path)[0]) + ".png"
    texture = nodes.new("ShaderNodeTexImage")
    texture.image = image
    texture.location = (shader.location.x - 300, shader.location.y)
    links = material.node_tree.links
    links.new(texture.outputs["Color"], shader.inputs["Base Color"])
    if part.alpha:
        links.new(texture.outputs["Alpha"], shader.inputs["Alpha"])
        material.blend_method = 'CLIP'
    return material


def _mesh_object(context, name, model, materials):
    positions = glbfile.blender_axes(model.positions)
    vertex_of, kept = glbfile.weld(positions)
    corners = vertex_of[model.triangles]
    # A triangle with two corners at one welded vertex draws nothing (the
    # model's build leaves such triangles out too).
    sound = (corners[:, 0] != corners[:, 1]) & (corners[:, 1] != corners[:, 2]) & (corners[:, 0] != corners[:, 2])
    corners = corners[sound]
    source = model.triangles[sound]

    mesh = bpy.data.meshes.new(name)
    mesh.from_pydata(positions[0][kept].tolist(), [], corners.tolist())
    for material in materials:
        mesh.materials.append(material)
    mesh.polygons.foreach_set("material_index", model.part_of_triangle[sound].astype(numpy.int32))
    mesh.polygons.foreach_set("use_smooth", numpy.ones(len(corners), dtype=bool))
    # Texture coordinates as the game draws them: glTF's run downwards,
    # Blender's upwards.
    uv = model.uvs[source].reshape(-1, 2).astype(numpy.float32)
    uv[:, 1] = 1.0 - uv[:, 1]
    layer = mesh.uv_layers.new(name="UVMap")
    layer.data.foreach_set("uv", uv.ravel())
    mesh.update()
    if model.normals is not None:
        # The model's own normals where its vertices were split for them.
        normals = glbfile.blender_axes(model.normals[0])[source].reshape(-1, 3)
        lengths = numpy.linalg.norm(normals, axis=1, keepdims=True)
        normals = normals / numpy.where(lengths > 0, lengths, 1.0)
        if hasattr(mesh, "use_auto_smooth"):
            mesh.use_auto_smooth = True
        mesh.normals_split_custom_set(normals.tolist())

    obj = bpy.data.objects.new(name, mesh)
    context.view_layer.active_layer_collection.collection.objects.link(obj)
    for other in context.view_layer.objects.selected:
        other.select_set(False)
    obj.select_set(True)
    context.view_layer.objects.active = obj

    obj.shape_key_add(name="Basis", from_mix=False)
    for f, frame_name in enumerate(model.frame_names):
        key = obj.shape_key_add(name=frame_name, from_mix=False)
        key.data.foreach_set("co", positions[f][kept].ravel())
    mesh.shape_keys.name = name
    return obj


def _actions(obj, model):
    """An action per sequence on the shape keys: at its frame k the key of
    the sequence's k-th frame is 1 and every other 0, blending linearly in
    between as the viewer's smooth animation does. Every action keys every
    frame's key (those of other sequences at 0 throughout), so that what it
    shows never depends on what was played before. Each action has an NLA
    track of its own named after it, the strips one after the other, so
    that the timeline plays them all in turn and every one is exported."""
    keys = obj.data.shape_keys
    blocks = keys.key_blocks
    paths = ['key_blocks["%s"].value' % bpy.utils.escape_identifier(blocks[f + 1].name)
             for f in range(len(model.frame_names))]
    keys.animation_data_create()
    start = 1
    for sequence, frames in model.sequences:
        action = bpy.data.actions.new(sequence)
        action.id_root = 'KEY'
        count = len(frames)
        shown_at = {}
        for k, f in enumerate(frames):
            shown_at.setdefault(f, []).append(k)
        for f, path in enumerate(paths):
            points = {k: 1.0 for k in shown_at.get(f, [])}
            for k in shown_at.get(f, []):
                for other in (k - 1, k + 1):
                    if 0 <= other < count and other not in points:
                        points[other] = 0.0
            if not points:
                points[0] = 0.0
            curve = action.fcurves.new(path)
            curve.keyframe_points.add(len(points))
            curve.keyframe_points.foreach_set("co", [v for k in sorted(points) for v in (k + 1.0, points[k])])
            for point in curve.keyframe_points:
                point.interpolation = 'LINEAR'
            curve.update()
        if count > 1:
            action.use_frame_range = True
            action.frame_start = 1
            action.frame_end = count
        track = keys.animation_data.nla_tracks.new()
        track.name = action.name
        strip = track.strips.new(action.name, start, action)
        strip.extrapolation = 'NOTHING'
        start += count

"""Binary glTF files, without Blender.

Two are read: the model that ``meshscope --export`` writes (one mesh whose
primitives are the skin slots, frame 0 as the base and every frame a morph
target named in ``mesh.extras.targetNames``, one animation per sequence
keying one target at a time), and the materials of a file that Blender's
exporter wrote (which skin slot each material becomes in ``qormvm build``).
"""

import json
import re
import struct

import numpy

GLB_MAGIC = b"glTF"
CHUNK_JSON = 0x4E4F534A
CHUNK_BIN = 0x004E4942

COMPONENTS = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4}
COMPONENT_TYPES = {5120: "<i1", 5121: "<u1", 5122: "<i2", 5123: "<u2", 5125: "<u4", 5126: "<f4"}


class GlbError(Exception):
    """A file that is not the binary glTF it should be."""


def read_glb(data):
    """The JSON document and the binary chunk (b"" when there is none)."""
    if len(data) < 20 or data[:4] != GLB_MAGIC:
        raise GlbError("not a binary glTF file")
    version, length = struct.unpack_from("<II", data, 4)
    if version != 2:
        raise GlbError("glTF version %d, not 2" % version)
    if length > len(data):
        raise GlbError("the file ends early (%d of %d bytes)" % (len(data), length))
    doc, binary, at = None, b"", 12
    while at + 8 <= length:
        size, kind = struct.unpack_from("<II", data, at)
        if at + 8 + size > length:
            raise GlbError("a chunk runs past the end of the file")
        chunk = data[at + 8:at + 8 + size]
        if kind == CHUNK_JSON and doc is None:
            try:
                doc = json.loads(chunk.decode("utf-8"))
            except (UnicodeDecodeError, ValueError) as e:
                raise GlbError("its JSON cannot be read (%s)" % e) from None
        elif kind == CHUNK_BIN and not binary:
            binary = bytes(chunk)
        at += 8 + ((size + 3) & ~3)
    if not isinstance(doc, dict):
        raise GlbError("it holds no JSON")
    return doc, binary


def _item(doc, kind, index):
    items = doc.get(kind, [])
    if not isinstance(index, int) or not 0 <= index < len(items):
        raise GlbError("%s %r is not in the file" % (kind, index))
    return items[index]


def accessor_array(doc, binary, index):
    """An accessor's values as a NumPy array of shape (count, components)."""
    acc = _item(doc, "accessors", index)
    if "sparse" in acc or "bufferView" not in acc:
        raise GlbError("accessor %d is not a plain array" % index)
    dtype = COMPONENT_TYPES.get(acc.get("componentType"))
    width = COMPONENTS.get(acc.get("type"))
    count = acc.get("count", 0)
    if dtype is None or width is None or not isinstance(count, int) or count < 0:
        raise GlbError("accessor %d has a type that is not read" % index)
    view = _item(doc, "bufferViews", acc["bufferView"])
    if view.get("buffer", 0) != 0:
        raise GlbError("accessor %d lies outside the file's own buffer" % index)
    element = numpy.dtype(dtype).itemsize * width
    stride = view.get("byteStride", element)
    start = view.get("byteOffset", 0) + acc.get("byteOffset", 0)
    end = view.get("byteOffset", 0) + view.get("byteLength", 0)
    if count and (stride < element or start < 0 or start + stride * (count - 1) + element > min(end, len(binary))):
        raise GlbError("accessor %d runs past its data" % index)
    if count == 0:
        return numpy.zeros((0, width), dtype=dtype)
    raw = numpy.frombuffer(binary, dtype=numpy.uint8, count=stride * (count - 1) + element, offset=start)
    rows = numpy.lib.stride_tricks.as_strided(raw, shape=(count, element), strides=(stride, 1))
    return numpy.ascontiguousarray(rows).view(dtype).reshape(count, width)


class Part:
    """One primitive: a skin slot's triangles and its picture."""

    def __init__(self):
        self.material = ""      # the material's name ("skin0", ...)
        self.slot = None        # the skin slot its name gives, None for "untextured"
        self.image_name = ""    # the game path the picture came from
        self.image = b""        # the picture's file (PNG)
        self.alpha = False      # drawn with its alpha as a mask


class ExportedModel:
    """A model as meshscope exports it, in glTF's axes."""

    def __init__(self):
        self.name = ""
        self.frame_names = []
        self.positions = None   # (frames, vertices, 3) float32
        self.normals = None     # (frames, vertices, 3) float32, or None
        self.uvs = None         # (vertices, 2): s, t as the model's lists hold them
        self.triangles = None   # (triangles, 3) vertex indices, counter-clockwise
        self.part_of_triangle = None  # (triangles,) index into parts
        self.parts = []
        self.sequences = []     # (name, [frame index, ...])


def read_exported_model(data):
    """The model of a ``meshscope --export`` binary glTF."""
    doc, binary = read_glb(data)
    meshes = doc.get("meshes", [])
    if len(meshes) != 1:
        raise GlbError("%d meshes where the export writes one" % len(meshes))
    mesh = meshes[0]
    model = ExportedModel()
    model.name = mesh.get("name", "")
    names = mesh.get("extras", {}).get("targetNames", [])

    positions, normals, uvs, triangles, parts_of = [], [], [], [], []
    frames = None
    first = 0
    for p_index, primitive in enumerate(mesh.get("primitives", [])):
        if primitive.get("mode", 4) != 4:
            raise GlbError("a primitive that is not triangles")
        attributes = primitive.get("attributes", {})
        base = accessor_array(doc, binary, attributes["POSITION"]).astype(numpy.float32)
        count = len(base)
        normal = accessor_array(doc, binary, attributes["NORMAL"]).astype(numpy.float32) if "NORMAL" in attributes else None
        uv = accessor_array(doc, binary, attributes["TEXCOORD_0"]).astype(numpy.float32) if "TEXCOORD_0" in attributes \
            else numpy.zeros((count, 2), numpy.float32)
        if (normal is not None and len(normal) != count) or len(uv) != count:
            raise GlbError("a primitive's attributes differ in length")
        targets = primitive.get("targets", [])
        if frames is None:
            frames = max(1, len(targets))
        elif max(1, len(targets)) != frames:
            raise GlbError("the primitives hold different numbers of morph targets")
        # Every frame whole: the base plus each target's displacement.
        frame_positions = numpy.repeat(base[numpy.newaxis], frames, axis=0)
        frame_normals = None if normal is None else numpy.repeat(normal[numpy.newaxis], frames, axis=0)
        for t, target in enumerate(targets):
            if "POSITION" in target:
                delta = accessor_array(doc, binary, target["POSITION"])
                if len(delta) != count:
                    raise GlbError("a morph target differs from its primitive in length")
                frame_positions[t] = base + delta
            if frame_normals is not None and "NORMAL" in target:
                delta = accessor_array(doc, binary, target["NORMAL"])
                if len(delta) == count:
                    frame_normals[t] = normal + delta
        positions.append(frame_positions)
        normals.append(frame_normals)
        uvs.append(uv)

        if "indices" in primitive:
            index = accessor_array(doc, binary, primitive["indices"]).reshape(-1).astype(numpy.int64)
        else:
            index = numpy.arange(count, dtype=numpy.int64)
        if len(index) % 3 or (len(index) and (index.min() < 0 or index.max() >= count)):
            raise GlbError("a primitive's indices do not make triangles of its vertices")
        triangles.append(index.reshape(-1, 3) + first)
        parts_of.append(numpy.full(len(index) // 3, p_index, dtype=numpy.int64))
        model.parts.append(_part_of(doc, binary, primitive.get("material")))
        first += count

    if not positions:
        raise GlbError("the mesh holds no triangles")
    model.positions = numpy.concatenate(positions, axis=1)
    model.normals = None if any(n is None for n in normals) else numpy.concatenate(normals, axis=1)
    model.uvs = numpy.concatenate(uvs)
    model.triangles = numpy.concatenate(triangles)
    model.part_of_triangle = numpy.concatenate(parts_of)
    model.frame_names = [names[f] if f < len(names) and isinstance(names[f], str) else "frame%d" % (f + 1)
                         for f in range(frames)]
    model.sequences = _sequences(doc, binary, frames)
    return model


def _part_of(doc, binary, material_index):
    part = Part()
    if material_index is None:
        return part
    material = _item(doc, "materials", material_index)
    part.material = material.get("name", "")
    match = re.fullmatch(r"skin(\d+)", part.material)
    part.slot = int(match.group(1)) if match else None
    part.alpha = material.get("alphaMode") == "MASK"
    texture = material.get("pbrMetallicRoughness", {}).get("baseColorTexture")
    if texture is None:
        return part
    image = _item(doc, "images", _item(doc, "textures", texture.get("index")).get("source"))
    part.image_name = image.get("name", "")
    if "bufferView" in image:
        view = _item(doc, "bufferViews", image["bufferView"])
        start = view.get("byteOffset", 0)
        end = start + view.get("byteLength", 0)
        if end > len(binary):
            raise GlbError("a picture runs past the file's data")
        part.image = binary[start:end]
    return part


def _sequences(doc, binary, frames):
    """Each animation as its name and the frames its keys show in turn."""
    sequences = []
    for animation in doc.get("animations", []):
        shown = []
        for channel in animation.get("channels", []):
            if channel.get("target", {}).get("path") != "weights":
                continue
            sampler = animation["samplers"][channel["sampler"]]
            keys = len(accessor_array(doc, binary, sampler["input"]))
            weights = accessor_array(doc, binary, sampler["output"]).reshape(-1)
            if keys == 0 or len(weights) != keys * frames:
                raise GlbError("animation %r does not key every frame" % animation.get("name", ""))
            shown = [int(f) for f in weights.reshape(keys, frames).argmax(axis=1)]
            break
        if shown:
            sequences.append((animation.get("name", ""), shown))
    return sequences


def blender_axes(vectors):
    """glTF's +Y up to Blender's +Z up: (x, y, z) becomes (x, -z, y)."""
    out = numpy.empty_like(vectors)
    out[..., 0] = vectors[..., 0]
    out[..., 1] = -vectors[..., 2]
    out[..., 2] = vectors[..., 1]
    return out


def weld(positions):
    """Vertices at one place in every frame become one.

    ``positions`` is (frames, vertices, 3). Returns ``(vertex_of, kept)``:
    per vertex the index of the welded vertex it became, and per welded
    vertex the first vertex that stands for it, in the order they come.
    """
    frames, count, _ = positions.shape
    rows = numpy.ascontiguousarray(positions.transpose(1, 0, 2)).reshape(count, frames * 3)
    # -0.0 and 0.0 are one place.
    rows = rows + numpy.float32(0.0)
    _, first, inverse = numpy.unique(rows.view(numpy.dtype((numpy.void, rows.dtype.itemsize * rows.shape[1]))),
                                     return_index=True, return_inverse=True)
    inverse = inverse.reshape(-1)
    # Renumbered in the order of first appearance, so the welded vertices
    # keep the file's order.
    order = numpy.argsort(first, kind="stable")
    renumber = numpy.empty_like(order)
    renumber[order] = numpy.arange(len(order))
    return renumber[inverse], first[order]


def material_slots(data):
    """The materials of a binary glTF in the order of the skin slots that
    ``qormvm build`` makes of them: the names of the materials that
    primitives use, by material index, and ``None`` for primitives without a
    material (they share one slot, the last)."""
    doc, _ = read_glb(data)
    used, untextured = set(), False
    for mesh in doc.get("meshes", []):
        for primitive in mesh.get("primitives", []):
            if primitive.get("mode", 4) != 4:
                continue
            index = primitive.get("material")
            if index is None:
                untextured = True
            else:
                used.add(index)
    materials = doc.get("materials", [])
    slots = [materials[i].get("name", "") if 0 <= i < len(materials) else "" for i in sorted(used)]
    if untextured:
        slots.append(None)
    return slots


def animation_names(data):
    """The names of a binary glTF's animations, in order."""
    doc, _ = read_glb(data)
    return [a.get("name", "") for a in doc.get("animations", [])]

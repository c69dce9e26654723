"""The Blender add-on and Blender files, in one start of Blender with its
factory settings (run-blender-tests.sh gives it a scratch home):

    blender --background --factory-startup --python-exit-code 1 \\
        --python tests/blender/addon_test.py -- SOURCE_DIR BUILD_DIR ADDON_ZIP WORK_DIR

The add-on is installed from its zip and enabled as a user would; a model
made here is imported (shape keys, actions and their NLA tracks, skins from
the data directory loose and packed, texture coordinates, winding), a scene
made here is exported (an armature's action and a shape-key action) and
checked with ``qormvm check`` and ``info``, a model goes in and out again
within half a step, and ``.blend`` files are built by qormvm and meshscope,
without running the script a file holds. The add-on's Blender-free work
(format_test.py) runs in the same start.
"""

import json
import math
import os
import shutil
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True
SRC, BUILD, ZIP, WORK = sys.argv[sys.argv.index("--") + 1:][:4]
sys.path.insert(0, os.path.join(SRC, "tests", "blender"))
os.environ["QOR_BUILD_DIR"] = BUILD

import bpy  # noqa: E402

import format_test  # noqa: E402
import testmodels  # noqa: E402

ADDON = "io_qorvane_mvm"
QORMVM = os.path.join(BUILD, "qormvm")
MESHSCOPE = os.path.join(BUILD, "meshscope")


def run(argv):
    done = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, text=True, check=False)
    return done.returncode, done.stdout, done.stderr


def info(model):
    status, out, err = run([QORMVM, "info", "--json", model])
    assert status == 0, err
    return json.loads(out)


def clean_scene():
    # An empty file; the preferences (the add-on enabled) stay.
    bpy.ops.wm.read_homefile(use_empty=True)
    bpy.context.preferences.addons[ADDON].preferences.programs_folder = BUILD


class Blender(unittest.TestCase):
    figure = None
    data = None

    @classmethod
    def setUpClass(cls):
        os.makedirs(WORK, exist_ok=True)
        # As a user installs it: Preferences > Add-ons > Install... with the zip.
        bpy.ops.preferences.addon_install(filepath=ZIP)
        bpy.ops.preferences.addon_enable(module=ADDON)
        cls.figure, cls.data = testmodels.make_figure(BUILD, os.path.join(WORK, "figure"))

    def setUp(self):
        clean_scene()

    def import_figure(self, **options):
        result = bpy.ops.import_scene.qorvane_mvm(filepath=self.figure, data_directory=self.data, **options)
        self.assertEqual(result, {'FINISHED'})
        return bpy.context.view_layer.objects.active

    # ---- The add-on ----

    def test_1_the_addon_enables_from_its_zip_with_both_menus(self):
        import addon_utils
        self.assertEqual(addon_utils.check(ADDON), (True, True))
        module = sys.modules[ADDON]
        self.assertTrue(module.__file__.startswith(bpy.utils.user_resource('SCRIPTS')), module.__file__)
        self.assertEqual(module.bl_info["blender"], (3, 4, 0))
        self.assertIn(module.menu_import, bpy.types.TOPBAR_MT_file_import._dyn_ui_initialize())
        self.assertIn(module.menu_export, bpy.types.TOPBAR_MT_file_export._dyn_ui_initialize())

    def test_2_import_makes_shape_keys_actions_tracks_and_skins(self):
        obj = self.import_figure(fps=10)
        mvm = testmodels.Mvm(self.figure)
        self.assertEqual([o.name for o in bpy.context.scene.objects], ["testman"])
        mesh = obj.data
        keys = mesh.shape_keys
        self.assertEqual([k.name for k in keys.key_blocks], ["Basis"] + mvm.frame_names())

        # One action per sequence, on an NLA track of its own, one after the other.
        tracks = keys.animation_data.nla_tracks
        self.assertEqual([(t.name, t.strips[0].action.name, t.strips[0].frame_start, t.strips[0].frame_end)
                          for t in tracks], [("walk", "walk", 1, 4), ("wave", "wave", 5, 11)])
        scene = bpy.context.scene
        self.assertEqual((scene.render.fps, scene.frame_start, scene.frame_end), (10, 1, 11))
        for frame, shown in ((1, "walk01"), (4, "walk04"), (6, "wave02"), (11, "wave07")):
            scene.frame_set(frame)
            values = {k.name: round(k.value, 6) for k in keys.key_blocks[1:]}
            self.assertEqual(values, {name: float(name == shown) for name in mvm.frame_names()}, frame)

        # Skins: named with their game paths, found loose (the body's) and in the package (the head's).
        self.assertEqual([m.name for m in mesh.materials], list(testmodels.SKINS))
        images = [next(n.image for n in m.node_tree.nodes if n.type == 'TEX_IMAGE') for m in mesh.materials]
        self.assertEqual([(i.name, tuple(i.size), i.packed_file is not None) for i in images],
                         [(testmodels.SKINS[0], (32, 16), True), (testmodels.SKINS[1], (16, 16), True)])

        # Every corner where the model draws it, with the texture
        # coordinates the game draws it with (Blender's run upwards), at the
        # model's scale (Blender's x, y, z are the model's y, -x, z).
        base = mvm.frames[0][3]
        drawn = sorted((slot, tuple(round(c, 3) for c in (base[v][1], -base[v][0], base[v][2])), round(s, 4),
                        round(1 - t, 4)) for slot, corners in mvm.triangles for v, s, t in corners)
        uv = mesh.uv_layers.active.data
        made = sorted((p.material_index, tuple(round(c, 3) for c in mesh.vertices[mesh.loops[i].vertex_index].co),
                       round(uv[i].uv[0], 4), round(uv[i].uv[1], 4)) for p in mesh.polygons for i in p.loop_indices)
        self.assertEqual(made, drawn)
        self.assertEqual(len(mesh.vertices), len(base), "the model's vertices, welded where the export split them")
        # Faces turned outwards: the closed boxes enclose a positive volume.
        volume = 0.0
        for p in mesh.polygons:
            a, b, c = (mesh.vertices[v].co for v in p.vertices)
            volume += a.dot(b.cross(c)) / 6
        self.assertAlmostEqual(volume, 1.0 * 1.5 * 0.5 + 0.5 * 0.5 * 0.5, places=2)

    def test_3_export_builds_each_action_into_a_sequence(self):
        scene = self.scene_with_an_armature_and_shape_keys()
        rig, column = bpy.data.objects["rig"], bpy.data.objects["column"]
        keys = column.data.shape_keys
        before = (rig.animation_data.action.name, keys.animation_data.action, len(keys.animation_data.nla_tracks),
                  [o.name for o in bpy.context.selected_objects], scene.frame_current)
        skins = os.path.join(WORK, "skins")
        out = os.path.join(WORK, "column.mvm")
        self.assertEqual(bpy.ops.export_scene.qorvane_mvm(filepath=out, skins_folder=skins), {'FINISHED'})
        status, said, err = run([QORMVM, "check", "--strict", out])
        self.assertEqual((status, said, err), (0, "", ""))
        model = info(out)
        self.assertEqual([f["name"] for f in model["frames"]],
                         ["bend%02d" % n for n in range(1, 12)] + ["wave%02d" % n for n in range(1, 7)])
        self.assertEqual([(s["name"], s["count"]) for s in model["sequences"]], [("bend", 11), ("wave", 6)])
        self.assertEqual(model["skins"], ["models/column/stone.wal", "models/column/skin1.wal"])
        # The bend turns the top a quarter round (the column leans over),
        # the wave raises one vertex by 1 at its middle.
        self.assertLess(model["frames"][10]["max"][2], model["frames"][0]["max"][2] - 1)
        self.assertAlmostEqual(model["frames"][11 + 3]["max"][2] - model["frames"][11]["max"][2], 1.0, places=1)
        self.assertTrue(os.path.isfile(os.path.join(skins, "models/column/stone.wal")))
        # Blender is as it was.
        after = (rig.animation_data.action.name, keys.animation_data.action, len(keys.animation_data.nla_tracks),
                 [o.name for o in bpy.context.selected_objects], scene.frame_current)
        self.assertEqual(after, before)

        # Only the actions ticked; the frame rate and bounds of the dialog.
        out2 = os.path.join(WORK, "wave.mvm")
        result = bpy.ops.export_scene.qorvane_mvm(filepath=out2, all_actions=False, fps=30, bounds='shared',
                                                  version='2', write_skins=False,
                                                  actions=[{"name": "bend", "use": False}, {"name": "wave", "use": True}])
        self.assertEqual(result, {'FINISHED'})
        model = info(out2)
        self.assertEqual([f["name"] for f in model["frames"]], ["wave%02d" % n for n in range(1, 12)])
        self.assertEqual(model["header"]["version"], 2)
        self.assertEqual(len({tuple(f["scale"]) for f in model["frames"]}), 1, "one shared box")

        # The column is shaded flat: its hard edges stay unless the dialog
        # asks for smoothed edges, which weld every place into one vertex.
        out3 = os.path.join(WORK, "smooth.mvm")
        self.assertEqual(bpy.ops.export_scene.qorvane_mvm(filepath=out3, edges='smooth', write_skins=False),
                         {'FINISHED'})
        kept, smooth = info(out)["vertices"], info(out3)["vertices"]
        self.assertGreater(kept["keptApartForNormals"], 0)
        self.assertEqual(smooth["keptApartForNormals"], 0)
        self.assertLess(smooth["count"], kept["count"])

        # A failed build writes nothing and says why.
        missing = os.path.join(WORK, "no-folder", "column.mvm")
        skins3 = os.path.join(WORK, "skins3")
        with self.assertRaisesRegex(RuntimeError, "no-folder/column.mvm: File not found"):
            bpy.ops.export_scene.qorvane_mvm(filepath=missing, skins_folder=skins3)
        self.assertFalse(os.path.exists(missing) or os.path.exists(skins3))

    def scene_with_an_armature_and_shape_keys(self):
        """A column of five rings on a two-bone armature whose action "bend"
        turns the upper bone a quarter round (frames 1 to 11), with a shape
        key "Bump" (the top ring's first vertex up by 1) keyed by "wave"
        (0, 1, 0 over frames 1, 4, 6). Its faces show an image named by a
        game path, but the top's, whose material is "Material"."""
        scene = bpy.context.scene
        scene.render.fps = 15
        corners = [(-0.25, -0.25), (0.25, -0.25), (0.25, 0.25), (-0.25, 0.25)]
        verts = [(x, y, float(z)) for z in range(5) for (x, y) in corners]
        faces = [(z * 4 + c, z * 4 + (c + 1) % 4, z * 4 + (c + 1) % 4 + 4, z * 4 + c + 4)
                 for z in range(4) for c in range(4)] + [(16, 17, 18, 19)]
        mesh = bpy.data.meshes.new("column")
        mesh.from_pydata(verts, [], faces)
        mesh.uv_layers.new(name="UVMap")
        image = bpy.data.images.new("models/column/stone.wal", 8, 8)
        image.pixels = [0.5] * (8 * 8 * 4)
        image.pack()
        stone = bpy.data.materials.new("stone")
        stone.use_nodes = True
        texture = stone.node_tree.nodes.new("ShaderNodeTexImage")
        texture.image = image
        shader = stone.node_tree.nodes["Principled BSDF"]
        stone.node_tree.links.new(texture.outputs["Color"], shader.inputs["Base Color"])
        mesh.materials.append(stone)
        mesh.materials.append(bpy.data.materials.new("Material"))
        mesh.polygons[-1].material_index = 1
        column = bpy.data.objects.new("column", mesh)
        scene.collection.objects.link(column)

        rig_data = bpy.data.armatures.new("rig")
        rig = bpy.data.objects.new("rig", rig_data)
        scene.collection.objects.link(rig)
        bpy.context.view_layer.objects.active = rig
        bpy.ops.object.mode_set(mode='EDIT')
        lower = rig_data.edit_bones.new("lower")
        lower.head, lower.tail = (0, 0, 0), (0, 0, 2)
        upper = rig_data.edit_bones.new("upper")
        upper.head, upper.tail = (0, 0, 2), (0, 0, 4)
        upper.parent = lower
        bpy.ops.object.mode_set(mode='OBJECT')
        column.parent = rig
        column.modifiers.new("rig", 'ARMATURE').object = rig
        groups = {name: column.vertex_groups.new(name=name) for name in ("lower", "upper")}
        for v in range(len(verts)):
            groups["lower" if v < 8 else "upper"].add([v], 1.0, 'REPLACE')
        rig.animation_data_create()
        rig.animation_data.action = bpy.data.actions.new("bend")
        bone = rig.pose.bones["upper"]
        bone.rotation_mode = 'QUATERNION'
        bone.rotation_quaternion = (1, 0, 0, 0)
        bone.keyframe_insert("rotation_quaternion", frame=1)
        bone.rotation_quaternion = (math.cos(math.pi / 4), math.sin(math.pi / 4), 0, 0)
        bone.keyframe_insert("rotation_quaternion", frame=11)

        column.shape_key_add(name="Basis")
        bump = column.shape_key_add(name="Bump")
        bump.data[16].co.z += 1
        keys = mesh.shape_keys
        keys.animation_data_create()
        keys.animation_data.action = bpy.data.actions.new("wave")
        for frame, value in ((1, 0.0), (4, 1.0), (6, 0.0)):
            bump.value = value
            bump.keyframe_insert("value", frame=frame)
        for action in bpy.data.actions:
            for curve in action.fcurves:
                for point in curve.keyframe_points:
                    point.interpolation = 'LINEAR'
        for obj in bpy.context.view_layer.objects:
            obj.select_set(False)
        bpy.context.view_layer.objects.active = None
        scene.frame_set(3)
        return scene

    def test_4_a_model_imported_and_exported_builds_back_the_same(self):
        self.import_figure()
        out = os.path.join(WORK, "again.mvm")
        self.assertEqual(bpy.ops.export_scene.qorvane_mvm(filepath=out, write_skins=False), {'FINISHED'})
        self.assertEqual(testmodels.compare_models(testmodels.Mvm(self.figure), testmodels.Mvm(out)), [])

    def test_5_programs_come_from_the_preferences_or_the_path(self):
        preferences = bpy.context.preferences.addons[ADDON].preferences
        preferences.programs_folder = os.path.join(WORK, "nothing-here")
        with self.assertRaisesRegex(RuntimeError, "meshscope is not in .*nothing-here"):
            self.import_figure()
        preferences.programs_folder = ""
        path = os.environ["PATH"]
        os.environ["PATH"] = BUILD + os.pathsep + path
        try:
            self.import_figure()
        finally:
            os.environ["PATH"] = path

    # ---- Blender files in our programs ----

    def test_6_blend_files_are_built_through_blender_without_their_scripts(self):
        scene = bpy.context.scene
        scene.render.fps = 15
        bpy.ops.mesh.primitive_cube_add(size=2)
        cube = bpy.context.active_object
        cube.animation_data_create()
        cube.animation_data.action = bpy.data.actions.new("rise")
        cube.location = (0, 0, 0)
        cube.keyframe_insert("location", frame=1)
        cube.location = (0, 0, 3)
        cube.keyframe_insert("location", frame=7)
        marker = os.path.join(WORK, "script-ran")
        text = bpy.data.texts.new("on_load.py")
        text.write("open(%r, 'w').write('ran')\n" % marker)
        text.use_module = True   # registered: runs when the file is opened with scripts allowed
        blend = os.path.join(WORK, "rising cube.blend")
        bpy.ops.wm.save_as_mainfile(filepath=blend)
        # The file's script does run where scripts may run...
        bpy.ops.wm.open_mainfile(filepath=blend, use_scripts=True)
        self.assertTrue(os.path.exists(marker), "the text block is not registered to run on load")
        os.remove(marker)
        clean_scene()

        # ... but not when qormvm has Blender read the file.
        out = os.path.join(WORK, "rising.mvm")
        status, said, err = run([QORMVM, "build", blend, "-o", out])
        self.assertEqual(status, 0, err)
        self.assertIn("Read %s through Blender: 24 vertices, 7 frames from 1 animation" % blend, said)
        self.assertFalse(os.path.exists(marker), "the file's script ran")
        model = info(out)
        self.assertEqual([f["name"] for f in model["frames"]], ["rise%02d" % n for n in range(1, 8)])
        self.assertAlmostEqual(model["frames"][6]["min"][2] - model["frames"][0]["min"][2], 3.0, places=1)
        self.assertEqual(model["skins"], ["models/rising cube/skin0.wal"])

        # The viewer opens one as well (here through --export).
        glb = os.path.join(WORK, "rising.glb")
        status, said, err = run([MESHSCOPE, "--export", glb, blend])
        self.assertEqual(status, 0, err)
        self.assertTrue(os.path.getsize(glb) > 0)
        self.assertFalse(os.path.exists(marker))
        runtime = os.environ["XDG_RUNTIME_DIR"]
        self.assertEqual([n for n in os.listdir(os.path.join(runtime, "meshscope")) if n.startswith("blend-")], [],
                         "temporary files left behind")


def main():
    loader = unittest.TestLoader()
    suite = unittest.TestSuite([loader.loadTestsFromModule(format_test), loader.loadTestsFromTestCase(Blender)])
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    sys.stdout.flush()
    if not result.wasSuccessful():
        raise SystemExit(1)


main()

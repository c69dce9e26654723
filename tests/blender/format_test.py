"""The add-on's work that knows no Blender: reading the viewer's glTF
export, welding, skin paths, the viewer's settings, our programs' command
lines and answers. Runs in any Python with NumPy (Blender's own included):

    python3 tests/blender/format_test.py BUILD_DIR
"""

import os
import struct
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "blender", "addons", "io_qorvane_mvm"))

import numpy  # noqa: E402

import glbfile  # noqa: E402
import programs  # noqa: E402
import testmodels  # noqa: E402

if __name__ == "__main__" and len(sys.argv) > 1:
    os.environ["QOR_BUILD_DIR"] = sys.argv.pop(1)
BUILD = os.environ.get("QOR_BUILD_DIR", "")


class Settings(unittest.TestCase):
    def test_ini_values_are_read_as_the_viewer_reads_them(self):
        cases = [
            ("[Misc]\nQorPath=/games/q\n", "/games/q"),
            ("[misc]\r\nqorpath = /games/with space \r\n", "/games/with space"),
            ("[Other]\nQorPath=/no\n[Misc]\n;QorPath=/comment\nQorPath=/yes\nQorPath=/second\n", "/yes"),
            ("[Misc]\nQorPath=\n", ""),
            ("[Misc]\nOther=1\n", None),
            ("QorPath=/outside\n", None),
        ]
        for text, value in cases:
            self.assertEqual(programs.read_ini_value(text, "Misc", "QorPath"), value, text)

    def test_the_settings_file_lies_where_the_viewer_keeps_it(self):
        cases = [
            ({"XDG_CONFIG_HOME": "/x/config", "HOME": "/home/u"}, "/x/config/meshscope/qormdl.ini"),
            ({"XDG_CONFIG_HOME": "relative", "HOME": "/home/u"}, "/home/u/.config/meshscope/qormdl.ini"),
            ({"HOME": "/home/u"}, "/home/u/.config/meshscope/qormdl.ini"),
        ]
        for environ, path in cases:
            self.assertEqual(programs.viewer_settings_file(environ), path, environ)

    def test_the_data_directory_is_the_viewers_when_it_exists(self):
        with tempfile.TemporaryDirectory() as home:
            environ = {"XDG_CONFIG_HOME": home}
            self.assertEqual(programs.viewer_data_directory(environ), "", "no settings file")
            os.makedirs(os.path.join(home, "meshscope"))
            data = os.path.join(home, "data")
            os.makedirs(data)
            for value, found in ((data, data), (data + "/missing", "")):
                with open(os.path.join(home, "meshscope", "qormdl.ini"), "w") as f:
                    f.write("[Misc]\nQorPath=%s\n[FrameForm]\nLeft=0\n" % value)
                self.assertEqual(programs.viewer_data_directory(environ), found, value)


class Skins(unittest.TestCase):
    def test_game_paths_of_blender_names(self):
        cases = [
            ("models/hero/skin.wal", "models/hero/skin.wal"),
            ("models/hero/skin.tga", "models/hero/skin.tga"),
            ("models/hero/skin", "models/hero/skin.wal"),          # Blender dropped the extension
            ("models/hero/skin.wal.001", "models/hero/skin.wal"),  # Blender's second of one name
            ("models/hero.v2/skin", "models/hero.v2/skin.wal"),
            ("Material", ""),
            ("skin.wal", ""),                                      # no folder
            ("/models/hero/skin.wal", ""),
            ("models/../skin.wal", ""),
            ("models\\hero\\skin.wal", ""),
            ("models/hero/skin.jpg", ""),
            ("models/" + "x" * 60 + ".wal", ""),                   # longer than 63 bytes
            ("models/héros/skin.wal", ""),
            ("", ""),
        ]
        for name, path in cases:
            self.assertEqual(programs.skin_game_path(name), path, name)

    def test_each_slot_takes_its_images_name_then_its_materials_then_a_number(self):
        slots = [("models/a/one.wal", "models/a/other.wal"), ("Image", "models/a/two.wal"), ("Image", "Material"),
                 None]
        self.assertEqual(programs.skin_paths(slots, "hero"),
                         ["models/a/one.wal", "models/a/two.wal", "models/hero/skin2.wal", "models/hero/skin3.wal"])


class Commands(unittest.TestCase):
    def test_build_command_carries_the_dialogs_options(self):
        cases = [
            (programs.BuildOptions(), [], [],
             ["build", "--fps", "15", "--bounds", "frame", "--version", "1", "-o", "OUT", "--", "IN"]),
            (programs.BuildOptions(fps=10, bounds="shared", version=2, scale=2.5, smooth=True, skins_out="/data"),
             ["models/a/b.wal"], ["walk", "run"],
             ["build", "--fps", "10", "--bounds", "shared", "--version", "2", "--scale", "2.5", "--smooth",
              "--skin", "models/a/b.wal", "--anim", "walk", "--anim", "run", "--skins-out", "/data",
              "-o", "OUT", "--", "IN"]),
        ]
        for options, skins, animations, argv in cases:
            self.assertEqual(programs.build_command("qormvm", "IN", "OUT", options, skins, animations)[1:], argv)

    def test_a_models_name_that_looks_like_an_option_stays_a_name(self):
        self.assertEqual(programs.export_model_command("m", "-x.mvm", "o.glb", "/d"),
                         ["m", "--export", "o.glb", "--data", "/d", "--", "-x.mvm"])
        self.assertEqual(programs.export_model_command("m", "x.mvm", "o.glb"), ["m", "--export", "o.glb", "x.mvm"])

    def test_the_builds_output_is_sorted_for_the_reports(self):
        out = ("/tmp/q/m.glb: skin 1 has no picture; its size is taken as 256 x 256 (--skin-size)\n"
               "Read /tmp/q/m.glb: 8 vertices, 4 frames from 1 animation\n"
               "Frame names cut to 15 bytes: walking_the_dog01\n"
               "Built /out/m.mvm: 8 vertices, 12 triangles, 4 frames\n"
               "Wrote /data/models/m/skin0.wal\n")
        err = "qormvm: skin 1 (models/m/skin1.wal) has no picture that can be read: no WAL written\n"
        result = programs.read_build_output(out, err, "/tmp/q/m.glb", "the scene")
        self.assertEqual(result.summary, "/out/m.mvm: 8 vertices, 12 triangles, 4 frames")
        self.assertEqual(result.notes, ["the scene: skin 1 has no picture; its size is taken as 256 x 256 (--skin-size)",
                                        "Frame names cut to 15 bytes: walking_the_dog01"])
        self.assertEqual(result.written, ["/data/models/m/skin0.wal"])
        self.assertEqual(result.warnings, ["skin 1 (models/m/skin1.wal) has no picture that can be read: no WAL written"])
        cases = [
            ("qormvm: /x.glb: the file is empty\n", "/x.glb: the file is empty"),
            ("qormvm: skin 1 has no picture: no WAL written\nqormvm: /o.mvm: File not found\n", "/o.mvm: File not found"),
            ("qormvm: /m.blend: Blender could not export the scene (exit status 1):\nRead blend: /m.blend\n"
             "Error: no memory\n", "/m.blend: Blender could not export the scene (exit status 1):\n"
             "Read blend: /m.blend\nError: no memory"),
            ("", "qormvm failed without saying why"),
        ]
        for err, text in cases:
            self.assertEqual(programs.error_text("/usr/bin/qormvm", "", err), text)

    def test_programs_are_found_in_the_chosen_folder_or_on_the_path(self):
        with tempfile.TemporaryDirectory() as folder:
            tool = os.path.join(folder, "qormvm")
            with open(tool, "w") as f:
                f.write("#!/bin/sh\necho \"$@\"\n")
            os.chmod(tool, 0o755)
            self.assertEqual(programs.find_program("qormvm", folder), tool)
            with self.assertRaisesRegex(programs.ProgramError, "meshscope is not in " + folder):
                programs.find_program("meshscope", folder)
            path = os.environ.get("PATH", "")
            os.environ["PATH"] = folder
            try:
                self.assertEqual(programs.find_program("qormvm"), tool)
                with self.assertRaisesRegex(programs.ProgramError, "meshscope is not installed"):
                    programs.find_program("meshscope")
            finally:
                os.environ["PATH"] = path
            self.assertEqual(programs.run([tool, "a b", "$HOME"]), (0, "a b $HOME\n", ""))


class Glb(unittest.TestCase):
    def test_welding_joins_what_lies_at_one_place_in_every_frame(self):
        positions = numpy.array([
            [[0, 0, 0], [1, 0, 0], [0.0, 0, 0], [-0.0, 0, 0], [1, 0, 0]],
            [[0, 1, 0], [1, 1, 0], [0.0, 1, 0], [0.0, 1, 0], [1, 2, 0]],
        ], dtype=numpy.float32)
        vertex_of, kept = glbfile.weld(positions)
        self.assertEqual(vertex_of.tolist(), [0, 1, 0, 0, 2], "-0 is 0; apart in one frame stays apart")
        self.assertEqual(kept.tolist(), [0, 1, 4])

    def test_material_slots_follow_the_material_order_with_untextured_last(self):
        g = testmodels.GlbMaker()
        points = g.floats([0, 0, 0, 1, 0, 0, 0, 1, 0], "VEC3", True)
        g.json["materials"] = [{"name": "zero"}, {"name": "one"}, {"name": "two"}]
        g.json["meshes"] = [{"primitives": [{"attributes": {"POSITION": points}, "material": 2},
                                            {"attributes": {"POSITION": points}},
                                            {"attributes": {"POSITION": points}, "material": 0}]}]
        g.json["animations"] = [{"name": "walk", "channels": [], "samplers": []}]
        data = g.glb()
        self.assertEqual(glbfile.material_slots(data), ["zero", "two", None])
        self.assertEqual(glbfile.animation_names(data), ["walk"])

    def test_damaged_files_raise_a_glb_error(self):
        g = testmodels.GlbMaker()
        points = g.floats([0, 0, 0, 1, 0, 0, 0, 1, 0], "VEC3", True)
        g.json["meshes"] = [{"primitives": [{"attributes": {"POSITION": points}}]}]
        good = g.glb()
        self.assertEqual(len(glbfile.read_exported_model(good).triangles), 1)
        g.json["accessors"][0]["count"] = 1000
        past = g.glb()
        g.json["accessors"][0]["count"] = 3
        g.json["meshes"][0]["primitives"][0]["indices"] = 7
        nowhere = g.glb()
        cases = [
            (b"", "not a binary glTF"),
            (good[:40], "ends early"),
            (good[:8] + struct.pack("<I", len(good)) + struct.pack("<I", 1 << 30) + good[16:], "past the end"),
            (past, "runs past its data"),
            (nowhere, "is not in the file"),
        ]
        for data, says in cases:
            with self.assertRaisesRegex(glbfile.GlbError, says):
                glbfile.read_exported_model(data)

    @unittest.skipUnless(BUILD, "QOR_BUILD_DIR names no build")
    def test_the_viewers_export_is_read_as_the_model_it_is(self):
        with tempfile.TemporaryDirectory() as folder:
            model, data = testmodels.make_figure(BUILD, folder)
            glb = os.path.join(folder, "figure.glb")
            testmodels.run(programs.export_model_command(os.path.join(BUILD, "meshscope"), model, glb, data))
            with open(glb, "rb") as f:
                exported = glbfile.read_exported_model(f.read())
            mvm = testmodels.Mvm(model)
        self.assertEqual(exported.frame_names, mvm.frame_names())
        self.assertEqual(exported.sequences, [("walk", [0, 1, 2, 3]), ("wave", [4, 5, 6, 7, 8, 9, 10])])
        self.assertEqual([(p.slot, p.image_name) for p in exported.parts], [(0, testmodels.SKINS[0]),
                                                                            (1, testmodels.SKINS[1])])
        # The pictures are the skins found loose (32 x 16) and in the package (16 x 16).
        sizes = [struct.unpack(">II", p.image[16:24]) for p in exported.parts]
        self.assertEqual(sizes, [(32, 16), (16, 16)])
        # Welded, the vertices are the model's own, each at its place in
        # every frame (the export's axes: the model's y, z, x).
        vertex_of, kept = glbfile.weld(exported.positions)
        self.assertEqual(len(kept), len(mvm.frames[0][3]))
        self.assertEqual(len(exported.triangles), len(mvm.triangles))
        for f, (_, _, _, positions) in enumerate(mvm.frames):
            places = {tuple(round(c, 4) for c in (p[1], p[2], p[0])) for p in positions}
            found = {tuple(round(float(c), 4) for c in exported.positions[f][v]) for v in kept}
            self.assertEqual(found, places, "frame %d" % f)
        axes = glbfile.blender_axes(numpy.array([[1.0, 2.0, 3.0]], dtype=numpy.float32))
        self.assertEqual(axes.tolist(), [[1.0, -3.0, 2.0]])


if __name__ == "__main__":
    unittest.main()

"""Our programs, without Blender: where they are, how they are called, what
their answers mean, and the viewer's settings that the add-on shares.

Programs are started with argument lists (no shell) and a time limit.
"""

import json
import os
import re
import shutil
import subprocess

TIME_LIMIT = 600  # seconds for one program run

# The game's own picture formats a skin's game path may name.
SKIN_EXTENSIONS = (".wal", ".tga", ".png", ".pcx")


class ProgramError(Exception):
    """A program that cannot be found, run or that failed: the text says
    which and what to do."""


def find_program(name, folder=""):
    """The path of one of our programs: in ``folder`` when one is given
    (the add-on's preferences), else on PATH."""
    if folder:
        path = os.path.join(os.path.expanduser(folder), name)
        if os.path.isfile(path) and os.access(path, os.X_OK):
            return path
        raise ProgramError("%s is not in %s (the add-on's preferences name that folder)" % (name, folder))
    path = shutil.which(name)
    if not path:
        raise ProgramError("%s is not installed (not on PATH): install qortools, or name the folder that holds it "
                           "in the add-on's preferences" % name)
    return path


def run(argv, time_limit=TIME_LIMIT):
    """Runs a program to its end; returns (exit status, output, errors)."""
    try:
        done = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, timeout=time_limit, check=False)
    except subprocess.TimeoutExpired:
        raise ProgramError("%s did not finish within %d seconds" % (os.path.basename(argv[0]), time_limit)) from None
    except OSError as e:
        raise ProgramError("%s cannot be started: %s" % (argv[0], e.strerror)) from None
    return (done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace"))


def error_text(program, out, err):
    """What a failed run said: its error, without the program's prefix. Our
    programs print warnings before their error, each line beginning with
    their name, and an error may run over several lines (Blender's own)."""
    lines = [line for line in (err or out).splitlines() if line.strip()]
    prefix = os.path.basename(program) + ": "
    starts = [n for n, line in enumerate(lines) if line.startswith(prefix)]
    lines = lines[starts[-1]:] if starts else lines
    if lines and lines[0].startswith(prefix):
        lines[0] = lines[0][len(prefix):]
    return "\n".join(lines) or "%s failed without saying why" % os.path.basename(program)


# ---- The viewer's settings ----

def viewer_settings_file(environ=None):
    """The viewer's settings file: $XDG_CONFIG_HOME/meshscope/qormdl.ini
    (an absolute XDG_CONFIG_HOME only), else ~/.config/meshscope/qormdl.ini."""
    environ = os.environ if environ is None else environ
    config = environ.get("XDG_CONFIG_HOME", "")
    if not config.startswith("/"):
        config = os.path.join(environ.get("HOME") or os.path.expanduser("~"), ".config")
    return os.path.join(config, "meshscope", "qormdl.ini")


def read_ini_value(text, section, key):
    """A value of INI text as the viewer reads it: names without regard to
    case, the first such key of the first such section, blanks around
    trimmed; None when it is not there."""
    current = None
    for raw in text.splitlines():
        line = raw.strip()
        if line.startswith("["):
            close = line.find("]")
            current = (line[1:close] if close >= 0 else line[1:]).strip().lower()
            continue
        if current != section.lower() or line.startswith((";", "#")) or "=" not in line:
            continue
        name, value = line.split("=", 1)
        if name.strip().lower() == key.lower():
            return value.strip()
    return None


def viewer_data_directory(environ=None):
    """The viewer's data directory (``QorPath``), or "" when its settings
    name none that exists here."""
    try:
        with open(viewer_settings_file(environ), "rb") as f:
            text = f.read(1 << 16).decode("utf-8", "replace")
    except OSError:
        return ""
    value = read_ini_value(text, "Misc", "QorPath") or ""
    return value if os.path.isdir(value) else ""


# ---- Skins ----

def is_game_path(name):
    """A name as the game finds its files: a relative path with forward
    slashes below the data directory, printable ASCII, at most 63 bytes,
    naming a picture (.wal, .tga, .png, .pcx)."""
    if not name or len(name) > 63 or name.startswith("/") or "/" not in name:
        return False
    if any(bad in name for bad in ("\\", ":", "..", "//")) or any(not 0x20 <= ord(c) < 0x7F for c in name):
        return False
    return os.path.splitext(name)[1].lower() in SKIN_EXTENSIONS


def skin_game_path(name):
    """The game path a Blender name stands for, or "" when it is none.

    Blender tells names of one kind apart with ".001", ".002", ...: that
    ending is dropped. A path whose file name has no extension names a WAL
    (Blender's image names lose their extension on the way through glTF)."""
    name = re.sub(r"\.\d{3}$", "", name or "")
    if "/" in name and "." not in name.rsplit("/", 1)[1]:
        name += ".wal"
    return name if is_game_path(name) else ""


def skin_paths(slots, model_name):
    """Per skin slot, the game path of its skin: the material's image's name
    where that is a game path, else the material's name, else
    models/MODEL/skinN.wal. ``slots`` holds (image name, material name)
    pairs, None for a slot without a material."""
    paths = []
    for n, slot in enumerate(slots):
        image, material = slot if slot else ("", "")
        paths.append(skin_game_path(image) or skin_game_path(material) or "models/%s/skin%d.wal" % (model_name, n))
    return paths


# ---- meshscope ----

def export_model_command(meshscope, model, glb, data_directory=""):
    """``meshscope --export`` of ``model`` as the binary glTF ``glb``."""
    argv = [meshscope, "--export", glb]
    if data_directory:
        argv += ["--data", data_directory]
    return argv + ["--", model] if model.startswith("-") else argv + [model]


def warnings_of_export(err):
    """The warnings meshscope printed (skins that were not found)."""
    return [line[len("meshscope: "):] if line.startswith("meshscope: ") else line
            for line in err.splitlines() if line.strip()]


# ---- qormvm ----

def model_info(qormvm, model):
    """``qormvm info --json``: header, frames, sequences, skins, lists."""
    status, out, err = run([qormvm, "info", "--json", model])
    if status != 0:
        raise ProgramError(error_text(qormvm, out, err))
    try:
        return json.loads(out)
    except ValueError:
        raise ProgramError("qormvm info gave no JSON") from None


class BuildOptions:
    """The export dialog's choices, as ``qormvm build`` takes them."""

    def __init__(self, fps=15, bounds="frame", version=1, scale=1.0, smooth=False, skins_out=""):
        self.fps = fps
        self.bounds = bounds
        self.version = version
        self.scale = scale
        self.smooth = smooth
        self.skins_out = skins_out


def _number(value):
    text = repr(float(value))
    return text[:-2] if text.endswith(".0") else text


def build_command(qormvm, glb, out, options, skins, animations=()):
    """``qormvm build`` of the glTF ``glb`` into ``out``."""
    argv = [qormvm, "build", "--fps", _number(options.fps), "--bounds", options.bounds,
            "--version", str(options.version)]
    if float(options.scale) != 1.0:
        argv += ["--scale", _number(options.scale)]
    if options.smooth:
        argv.append("--smooth")
    for skin in skins:
        argv += ["--skin", skin]
    for name in animations:
        argv += ["--anim", name]
    if options.skins_out:
        argv += ["--skins-out", options.skins_out]
    return argv + ["-o", out, "--", glb]


class BuildResult:
    def __init__(self):
        self.summary = ""     # "Built OUT: ..." without "Built "
        self.notes = []       # the build's notes
        self.written = []     # WAL skins written
        self.warnings = []    # what it warned about on standard error


def read_build_output(out, err, glb="", shown=""):
    """What a successful ``qormvm build`` printed, sorted for the reports.
    The temporary glTF's path ``glb`` is named ``shown`` in them."""
    result = BuildResult()

    def named(line):
        return line.replace(glb, shown) if glb else line

    for line in out.splitlines():
        if not line.strip():
            continue
        if line.startswith("Built "):
            result.summary = named(line[len("Built "):])
        elif line.startswith("Wrote "):
            result.written.append(line[len("Wrote "):])
        elif line.startswith("Read ") and glb and line.startswith("Read " + glb):
            continue
        else:
            result.notes.append(named(line))
    result.warnings = [named(line[len("qormvm: "):] if line.startswith("qormvm: ") else line)
                       for line in err.splitlines() if line.strip()]
    return result

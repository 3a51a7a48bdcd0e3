"""What the plot commands share: their command line, loading matplotlib, the checks of a JSON's
fields, the pair checksum and writing the picture."""
import argparse
import json
import os
import stat
import sys
import tempfile


def import_plotting():
    """numpy and matplotlib.pyplot, or a message naming the interpreter that lacks them."""
    try:
        import matplotlib
        import numpy
    except ImportError as err:
        raise RuntimeError(
            f"{err.name} is not installed for {sys.executable}: install matplotlib there "
            f"({sys.executable} -m pip install matplotlib, or Debian's python3-matplotlib for "
            f"/usr/bin/python3), or run this script with a python3 that has it") from err
    matplotlib.use("Agg")  # files only, no display needed
    import matplotlib.pyplot
    return numpy, matplotlib.pyplot


def fnv1a64(data):
    """FNV-1a, 64 bits, of the bytes, as the programs record it: 16 hex digits."""
    h = 14695981039346656037
    for byte in data:
        h = ((h ^ byte) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
    return f"{h:016x}"


KIND_NAMES = {bool: "true or false", int: "a whole number", float: "a number", str: "a string",
              list: "a list", dict: "an object", type(None): "null"}
NUMBER = (int, float)


def field_name(keys):
    """keys as a reader finds them in the document: settings.nk, files[0].path."""
    name = ""
    for key in keys:
        name += f"[{key}]" if isinstance(key, int) else ("." if name else "") + key
    return name or "the document"


def field(document, path, *keys, kinds):
    """document[keys[0]][keys[1]]... (a string key for an object, a whole number for a list),
    refused with a message naming the file and the field unless it is of one of the kinds."""
    value = document
    for depth, key in enumerate(keys):
        container = list if isinstance(key, int) else dict
        if not isinstance(value, container):
            raise ValueError(f"{path}: {field_name(keys[:depth])} is {json.dumps(value)}, "
                             f"not {KIND_NAMES[container]}")
        if (key >= len(value)) if container is list else (key not in value):
            raise ValueError(f"{path}: {field_name(keys[:depth + 1])} is missing")
        value = value[key]
    # In JSON true and false are not numbers, though Python's bool is an int.
    if (isinstance(value, bool) and bool not in kinds) or not isinstance(value, kinds):
        wanted = " or ".join(dict.fromkeys(KIND_NAMES[k] for k in kinds))
        raise ValueError(f"{path}: {field_name(keys)} is {json.dumps(value)}, not {wanted}")
    return value


def read_json(path):
    with open(path, encoding="utf-8") as f:
        try:
            return json.load(f)
        except json.JSONDecodeError as err:
            raise ValueError(f"{path}: not JSON: {err}") from err


def picture_format(out_path, plt):
    """The format matplotlib writes for out_path's extension, or a message saying what to name."""
    formats = sorted(plt.figure().canvas.get_supported_filetypes())
    plt.close("all")
    extension = os.path.splitext(out_path)[1][1:].lower()
    if not extension:
        raise ValueError(f"{out_path}: no extension to tell the picture's format: end the name in "
                         f"one of .{', .'.join(formats)}")
    if extension not in formats:
        raise ValueError(f"{out_path}: .{extension} is not a format matplotlib writes: end the name in "
                         f"one of .{', .'.join(formats)}")
    return extension


def save_figure(fig, out_path, picture, **options):
    """fig into out_path in the format picture: written to a temporary beside it and synced, then
    renamed over it, so that a failed write (a full disk) leaves the old picture whole. An
    existing target keeps its permission bits; one that is not a regular file (a symbolic link
    included) is refused."""
    try:
        target = os.lstat(out_path)
    except FileNotFoundError:
        target = None
    if target is not None and stat.S_ISLNK(target.st_mode):
        raise ValueError(f"{out_path} is a symbolic link: not followed, not replaced")
    if target is not None and not stat.S_ISREG(target.st_mode):
        raise ValueError(f"{out_path} exists and is not a regular file: not replaced")
    if target is not None:
        mode = stat.S_IMODE(target.st_mode)
    else:
        umask = os.umask(0)
        os.umask(umask)
        mode = 0o666 & ~umask
    directory = os.path.dirname(out_path) or "."
    try:
        fd, temporary = tempfile.mkstemp(prefix=f".{os.path.basename(out_path)}.", dir=directory)
    except OSError as err:
        raise ValueError(f"{out_path}: no file can be created beside it: {err.strerror}") from err
    try:
        with os.fdopen(fd, "wb") as f:
            fig.savefig(f, format=picture, **options)
            f.flush()
            os.fsync(f.fileno())
        os.chmod(temporary, mode)
        os.replace(temporary, out_path)
    except BaseException:
        os.unlink(temporary)
        raise
    directory_fd = os.open(directory, os.O_RDONLY)
    try:
        os.fsync(directory_fd)
    finally:
        os.close(directory_fd)


def run_command(argv, name, description, source, source_help, source_suffix, output_help, draw):
    """A plot command's main: SOURCE [-o PICTURE], by default SOURCE with source_suffix replaced
    by .png, the format from the picture's extension. draw(source_path, save) loads matplotlib,
    reads and plots, and calls save(fig, **savefig_options). A file it refuses, or a missing
    matplotlib, is one line on standard error and status 1; a plot, the picture's path on
    standard output and status 0."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument(source, help=source_help)
    parser.add_argument("-o", "--output", help=output_help)
    args = parser.parse_args(argv)
    path = getattr(args, source)
    out = args.output or ((path[:-len(source_suffix)] if path.endswith(source_suffix) else path) + ".png")
    try:
        picture = picture_format(out, import_plotting()[1])
        draw(path, lambda fig, **options: save_figure(fig, out, picture, **options))
    except (OSError, ValueError, KeyError, IndexError, RuntimeError) as err:
        print(f"{name}: {err}", file=sys.stderr)
        return 1
    print(out)
    return 0

"""What the plot commands share: their command line, loading matplotlib and the pair checksum."""
import argparse
import sys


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


def run_command(argv, name, description, source, source_help, source_suffix, output_help, draw):
    """A plot command's main: SOURCE [-o PNG], the PNG by default SOURCE with source_suffix
    replaced by .png. draw(source_path, png_path) loads matplotlib, reads and plots; a file it
    refuses, or a missing matplotlib, is one line on standard error and status 1, a plot the
    PNG's path on standard output and status 0."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument(source, help=source_help)
    parser.add_argument("-o", "--output", help=output_help)
    args = parser.parse_args(argv)
    path = getattr(args, source)
    out = args.output or ((path[:-len(source_suffix)] if path.endswith(source_suffix) else path) + ".png")
    try:
        draw(path, out)
    except (OSError, ValueError, KeyError, IndexError, RuntimeError) as err:
        print(f"{name}: {err}", file=sys.stderr)
        return 1
    print(out)
    return 0

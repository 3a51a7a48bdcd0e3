"""What the plot commands share: loading matplotlib and the pair checksum."""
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

#!/usr/bin/env python3
"""Packs PNG pictures into one Windows .ico, each kept as PNG (as Windows reads them since
Vista): make_ico.py OUT.ico 16.png 32.png ... (square pictures, 1 to 256 pixels)."""
import struct
import sys


def png_size(data, name):
    if data[:8] != b'\x89PNG\r\n\x1a\n' or data[12:16] != b'IHDR':
        sys.exit(f'make_ico: {name} is not a PNG picture')
    width, height = struct.unpack('>II', data[16:24])
    if width != height or not 1 <= width <= 256:
        sys.exit(f'make_ico: {name} is {width}x{height}, not square up to 256')
    return width


def main():
    if len(sys.argv) < 3:
        sys.exit('usage: make_ico.py OUT.ico PNG...')
    pictures = []
    for name in sys.argv[2:]:
        with open(name, 'rb') as f:
            data = f.read()
        pictures.append((png_size(data, name), data))
    header = struct.pack('<HHH', 0, 1, len(pictures))
    offset = len(header) + 16 * len(pictures)
    entries, bodies = b'', b''
    for size, data in pictures:
        # A size of 256 is written as 0; 32 bits a pixel, one plane.
        entries += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        bodies += data
        offset += len(data)
    with open(sys.argv[1], 'wb') as f:
        f.write(header + entries + bodies)


main()

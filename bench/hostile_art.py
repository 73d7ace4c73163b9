# Album art that attacks the page's web process, written to OUT-DIR for the
# art memory measurement (ui/e2e/artMemory.ts):
#   hostile_art.py OUT-DIR
# apng.png  an animated PNG: a 3000 x 3000 first frame, then 4,999 frames of
#           64 x 64 drawn over it, looping for ever
# anim.gif  a GIF of 1500 x 1500 frames in two colours by turns, as many as
#           fit within 15 MB, looping for ever
# cover.png a still 600 x 600 PNG, the ruler
import os
import struct
import sys
import zlib


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def rgb_rows(width, height, pixel):
    row = lambda y: b"\0" + b"".join(pixel(x, y) for x in range(width))
    return b"".join(row(y) for y in range(height))


def png(width, height, rows, frames=()):
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
    if frames:
        out += chunk(b"acTL", struct.pack(">II", len(frames) + 1, 0))
        # The first frame is the still picture itself.
        out += chunk(b"fcTL", struct.pack(">IIIIIHHBB", 0, width, height, 0, 0, 1, 25, 0, 0))
    out += chunk(b"IDAT", zlib.compress(rows, 9))
    sequence = 1
    for x, y, size, data in frames:
        out += chunk(b"fcTL", struct.pack(">IIIIIHHBB", sequence, size, size, x, y, 1, 25, 0, 0))
        out += chunk(b"fdAT", struct.pack(">I", sequence + 1) + zlib.compress(data, 9))
        sequence += 2
    return out + chunk(b"IEND", b"")


def lzw(indices, min_bits=8):
    """GIF's LZW codes of `indices`, the table cleared when it is full."""
    clear, end = 1 << min_bits, (1 << min_bits) + 1
    out, held, count = bytearray(), 0, 0

    def put(code, bits):
        nonlocal held, count
        held |= code << count
        count += bits
        while count >= 8:
            out.append(held & 0xFF)
            held >>= 8
            count -= 8

    table, nxt, bits = {}, end + 1, min_bits + 1
    put(clear, bits)
    prefix = indices[0]
    for c in indices[1:]:
        key = (prefix, c)
        if key in table:
            prefix = table[key]
            continue
        put(prefix, bits)
        if nxt < 4096:
            table[key] = nxt
            nxt += 1
            if nxt > (1 << bits) and bits < 12:
                bits += 1
        else:
            put(clear, bits)
            table, nxt, bits = {}, end + 1, min_bits + 1
        prefix = c
    put(prefix, bits)
    if nxt < 4096:
        nxt += 1
        if nxt > (1 << bits) and bits < 12:
            bits += 1
    put(end, bits)
    if count:
        out.append(held & 0xFF)
    data = bytes(out)
    return b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255)) + b"\0"


def gif(side, budget):
    palette = bytes([200, 40, 40, 30, 60, 220]) + bytes(6 * 3 - 6)
    head = b"GIF89a" + struct.pack("<HHBBB", side, side, 0xF1, 0, 0) + palette[:12]
    head += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    frames = []
    for colour in (0, 1):
        codes = lzw(bytes([colour]) * (side * side), 2)
        control = b"\x21\xf9\x04\x00\x02\x00\x00\x00"  # a fiftieth of a second
        frames.append(control + b"\x2c" + struct.pack("<HHHHB", 0, 0, side, side, 0) + b"\x02" + codes)
    count = (budget - len(head) - 1) // len(frames[0])
    return head + b"".join(frames[i % 2] for i in range(count)) + b";", count


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    row = b"\0" + bytes([240, 160, 40]) * 3000
    small = lambda i: b"".join(b"\0" + bytes([(i * 7) % 256, 80, 200]) * 64 for _ in range(64))
    frames = [((i * 37) % 2936, (i * 53) % 2936, 64, small(i)) for i in range(4999)]
    with open(os.path.join(out, "apng.png"), "wb") as f:
        f.write(png(3000, 3000, row * 3000, frames))
    data, count = gif(1500, 15 << 20)
    with open(os.path.join(out, "anim.gif"), "wb") as f:
        f.write(data)
    with open(os.path.join(out, "cover.png"), "wb") as f:
        f.write(png(600, 600, rgb_rows(600, 600, lambda x, y: bytes([x % 256, y % 256, 90]))))
    print(f"apng.png {os.path.getsize(os.path.join(out, 'apng.png'))} bytes, "
          f"anim.gif {count} frames {len(data)} bytes")


if __name__ == "__main__":
    main()

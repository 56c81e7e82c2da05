#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_api into tests/fuzz/corpus/api/.

Each seed is a few ordinary painting sequences spelt in the target's input language: one
byte picks the call (its index in the kOps table of fuzz_api.cpp, read from the source so
the two never drift apart), the bytes after it are the call's arguments as the target's
Input reader takes them. Run it again after changing the table.
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "fuzz_api.cpp")
OUT = os.path.join(HERE, "corpus", "api")


def op_table():
    text = open(SOURCE).read()
    body = text[text.index("const Op kOps[] = {"):text.index("constexpr size_t kOpCount")]
    return re.findall(r'^\s*\{"(\w+)", \[\]', body, re.M)


OPS = op_table()


def op(name):
    return bytes([OPS.index(name)])


# Argument encodings, as the Input reader decodes them.
def i32(v):  # -8..71 as one byte
    assert -8 <= v <= 71
    return bytes([v + 8])


I32_255 = bytes([166])  # one of the edge values
def side(v):
    assert 0 <= v <= 64
    return bytes([v])


def slot(v):
    return bytes([v + 2])


def coord(v):
    assert -13 <= v <= 76
    return bytes([v + 13])


def u8(v):
    return bytes([v])


F32_ONE = bytes([1])
F32_NAN = bytes([8])


def create(w, h, max_brush):
    return op("CreateImage") + side(w) + side(h) + u8(max_brush + 1)


def new_size_like_layer(max_brush, layer):
    return op("NewSize") + u8(max_brush + 1) + u8(0) + slot(layer)


def layer(s):
    # Canvas size, then options (visible, unlocked, 100 %, "Normal"), then current.
    return (op("CreateLayer") + slot(s) + u8(200) +
            op("SetLayerOptions") + slot(s) + i32(1) + i32(0) + I32_255 + u8(0) +
            op("SetLayer") + slot(s))


def set_size(n):
    return op("SetSize") + u8(0) + u8(n)


def tool(dabit_size=0, dabit_length=1, blend=0, alpha=F32_ONE, soft=0):
    return (op("SetTool") + alpha + u8(0) + u8(dabit_size) + I32_255 + I32_255 + i32(soft) +
            i32(0) + i32(dabit_length) + i32(blend) + i32(0) + i32(0) + i32(0) + u8(255) + u8(200) +
            i32(0) + i32(0) + i32(0))


def colour(r, g, b):
    return op("SetColor") + u8(0) + u8(r) + u8(0) + u8(g) + u8(0) + u8(b)


def stroke(x, y, dx, dy, n):
    return op("Stroke") + coord(x) + coord(y) + u8(dx + 4) + u8(dy + 4) + u8(n)


def dab(x, y):
    return op("DrawDabGrit") + coord(x) + coord(y)


def render():
    return op("Render") + u8(64) + u8(0) + coord(0) + coord(0) + coord(64) + coord(64) + u8(0)


def write_file(name_index, ext_index, w, h, rgba=True):
    return (op("WriteToFile") + u8(w - 1) + u8(h - 1) + u8(name_index) + u8(ext_index) +
            u8(1 if rgba else 0) + u8(7) + i32(0))


SEEDS = {
    # Files written and read back, the scratch image laid in, thumbnails, and a texture
    # brush cut from a written picture.
    "files_and_scratch_image": (
        create(40, 30, 16) + layer(1) + write_file(0, 0, 48, 40) + write_file(3, 3, 20, 9) +
        op("ReadFromFile") + u8(0) + op("NewRGBA") + u8(0) + op("NewRGBA") + u8(4) + u8(0) + u8(9) +
        u8(0) + u8(5) + op("ThumbnailAndWebPic") + u8(0) + u8(1) + u8(1) +
        op("ReadFromFile") + u8(3) + op("NewRGBA") + u8(2) +
        set_size(6) + op("SetTool") + F32_ONE + u8(0) + u8(0) + I32_255 + I32_255 + i32(0) + i32(0) +
        i32(1) + i32(0) + i32(0) + i32(0) + i32(0) + u8(0) + u8(0) + i32(0) + i32(0) + i32(0) +
        stroke(3, 3, 2, 2, 10)),
    # Pan and warp load the canvas-size result into a current layer taller than the canvas.
    "pan_into_taller_layer": (
        create(30, 20, 8) + op("CreateLayer") + slot(1) + u8(0) + side(15) + side(25) +
        op("SetLayerOptions") + slot(1) + i32(1) + i32(0) + I32_255 + u8(0) + op("SetLayer") + slot(1) +
        op("WorkBuffers") + u8(0) + op("WorkBuffers") + u8(4) +
        op("Pan") + coord(2) + coord(2) + i32(0) + u8(0) + u8(9) + u8(0) + u8(9) + u8(0) + u8(9) +
        u8(0) + u8(9) + op("Warp") + coord(3) + coord(3) + coord(8) + coord(6)),
    # A compressed layer image taken and loaded back; the work buffers with pan and warp.
    "compressed_layer_and_tools": (
        create(30, 20, 8) + layer(1) + layer(2) + set_size(5) + tool() + stroke(1, 1, 2, 1, 12) +
        op("GetRGBA32LayerCompressed") + slot(1) + u8(0) +
        op("LoadRGBA32LayerCompressed") + u8(0) + u8(0) + slot(2) +
        op("WorkBuffers") + u8(0) + op("WorkBuffers") + u8(4) +
        op("Pan") + coord(5) + coord(-3) + i32(1) + u8(0) + u8(9) + u8(0) + u8(9) + u8(0) + u8(9) +
        u8(0) + u8(9) + op("Warp") + coord(10) + coord(10) + coord(14) + coord(12) + render()),
    # A stroke with the plain brush, committed to undo, undone, redone and shown.
    "paint_undo_render": (
        create(48, 40, 32) + layer(1) + set_size(9) + tool() + colour(200, 40, 10) +
        stroke(5, 5, 3, 2, 12) + op("SaveUndoBuffer") + op("Undo") + op("Redo") + render()),
    # A paint layer stroke merged down, a second layer, the view and the samplers.
    "paint_layer_merge": (
        create(32, 32, 16) + layer(1) + layer(2) + set_size(6) + tool(blend=0) +
        op("CreatePaintLayer") + I32_255 + u8(0) + stroke(2, 30, 2, -2, 14) +
        op("MergePaintLayer") + slot(2) + op("MergeLayer") + slot(2) + slot(1) + render() +
        op("Samples") + coord(10) + coord(10) + u8(0) + slot(1)),
    # Image operations followed by the resize the application sends.
    "resize_crop_turn": (
        create(40, 24, 16) + layer(1) + layer(3) + set_size(5) + tool() + stroke(0, 0, 4, 1, 10) +
        op("Resize") + side(20) + side(30) + u8(2) + new_size_like_layer(16, 1) +
        op("Crop") + coord(2) + coord(3) + coord(15) + coord(20) + new_size_like_layer(16, 1) +
        op("Turns") + u8(0) + new_size_like_layer(16, 1) + op("Turns") + u8(2) + render()),
    # Grit painted under brush limit 64, then the stores remade at limit 8 with the same
    # canvas: the next grit dabs must read inside the new, smaller patterns.
    "grit_after_smaller_brush_limit": (
        create(64, 64, 64) + layer(1) + set_size(8) + tool(dabit_size=2, dabit_length=1) +
        stroke(30, 30, 0, 0, 12) +  # leaves the position 20 or more rows into the patterns
        new_size_like_layer(8, 1) + set_size(8) + dab(30, 30) + dab(40, 20) +
        op("OneDabFlags") + u8(2) + dab(30, 30)),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
    print(f"{len(SEEDS)} seeds for {len(OPS)} calls written to {OUT}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

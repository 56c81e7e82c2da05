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


def effect_table():
    text = open(os.path.join(HERE, "..", "..", "engine", "filters", "named_effects.cpp")).read()
    return re.findall(r'^\s*\{"([^"]+)", Flow::', text, re.M)


EFFECTS = effect_table()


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


def u32(v):
    return v.to_bytes(4, "big")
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


def channel(v):
    return u8(0) + u8(v)


def image_process(name, vals=(0, 0, 0, 0, 0, 0), ustring_file=None):
    # Work buffers made first; the exact name; sliders (multiples of 4), styles and flags 0,
    # colour 200, 100, 50; ustring one of the run's files, or none.
    k = EFFECTS.index(name)
    out = op("ImageProcess") + u8(1) + u8(k >> 8) + u8(k & 0xFF) + u8(7) + i32(1)
    for v in vals:
        out += u8(0) + u8(v // 4)
    out += i32(0) * 8 + channel(200) + channel(100) + channel(50) + u8(0)
    out += u8(ustring_file if ustring_file is not None else 0) + u8(0 if ustring_file is not None else 240)
    return out


def lua_generated(body, numbers=(0,) * 12, value=0):
    return op("LuaGenerated") + u8(body) + b"".join(i32(v) for v in numbers) + i32(value) * 14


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
    # The selection mask drawn, wanded and inverted, then fills, drawing and a gradient
    # limited by it.
    "mask_fills_gradient": (
        create(32, 24, 16) + layer(1) + set_size(5) + tool() + stroke(2, 2, 3, 2, 10) +
        op("MaskShapes") + coord(4) + coord(4) + coord(20) + coord(18) + i32(0) + u8(1) +
        op("MaskFlags") + u8(1) + i32(1) +
        op("FloodFill") + channel(10) + channel(200) + channel(30) + coord(8) + coord(8) + i32(40) + u8(0) +
        op("RectangleEllipse") + channel(90) + channel(90) + channel(250) + coord(1) + coord(1) + coord(12) +
        coord(9) + i32(60) + u8(1) +
        op("RectangleEllipse") + channel(250) + channel(0) + channel(0) + coord(14) + coord(3) + coord(30) +
        coord(22) + i32(50) + u8(0) +
        op("Gradient") + b"".join(channel(v) for v in (255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0)) + u8(4) +
        coord(0) + coord(0) + coord(31) + coord(23) + u8(0) +
        op("MaskWand") + coord(10) + coord(10) + i32(20) + i32(0) + u8(0) + op("MaskFlags") + u8(4) +
        op("Text") + channel(0) + channel(0) + channel(0) + coord(2) + coord(2) + u8(0) + u8(14) + i32(0) +
        i32(0) + u8(1) + op("ClearMaskedAlpha") + channel(255) + channel(255) + channel(255) + channel(0) +
        render()),
    # Named effects (a kit effect, a native filter, a script effect) and a generated Lua
    # filter over a painted layer.
    "named_effects_and_lua": (
        create(24, 20, 8) + layer(1) + set_size(6) + tool() + colour(30, 160, 90) + stroke(1, 1, 2, 2, 9) +
        image_process("Gaussian Blur", (40, 0, 0, 0, 0, 0)) +
        image_process("Adaptive Blur", (200, 100, 0, 0, 0, 0)) +
        image_process("Lua Filter", (500, 0, 0, 0, 0, 0), ustring_file=14) +
        image_process("Emboss", (100, 100, 0, 0, 0, 0)) +
        lua_generated(0) + lua_generated(1, (3, 4, 60, 0, 0, 60) + (0,) * 6) + lua_generated(6) + render()),
    # The image brush filled, sized, turned and laid into the pick-up buffer, a brush shape
    # from a written picture, the clipboard round trip, then a movie and a PDF of
    # written frames.
    "brush_clipboard_movie_pdf": (
        create(32, 32, 16) + layer(1) + set_size(8) + tool() + stroke(4, 4, 2, 3, 8) +
        op("ImageBrush") + u8(0) + channel(200) + channel(20) + channel(20) +
        op("ImageBrush") + u8(4) + i32(50) + op("RotateImageBrush") + i32(30) +
        op("ImageBrush") + u8(5) + i32(0) + op("ImageBrushFiles") + u8(0) + u8(0) +
        op("ImageBrushFiles") + u8(0) + u8(1) + stroke(20, 4, -1, 2, 8) +
        write_file(0, 0, 12, 12) +
        op("BrushShape") + F32_ONE + u8(0) + i32(0) + i32(1) + i32(0) + u8(0) + i32(45) + stroke(10, 20, 2, 0, 8) +
        op("ToClipboard") + u8(0) + op("FromClipboard") + u8(1) + coord(5) + coord(5) + i32(1) +
        op("ToClipboard") + u8(1) + coord(0) + coord(0) + coord(10) + coord(10) + op("FromClipboard") + u8(0) +
        write_file(1, 1, 16, 12, rgba=False) + write_file(2, 2, 16, 12, rgba=False) +
        op("Movie") + u8(12) + u8(0) + i32(40) + op("Movie") + u8(1) + u8(1) + op("Movie") + u8(1) + u8(1) +
        op("Movie") + u8(12) + u8(2) +
        op("PDF") + u8(2) + u8(1) + op("PDF") + u8(0) + u8(1) + op("PDF") + u8(13) + u8(2) +
        op("Tablet") + i32(0) + u8(0) + u32(0) + op("Tablet") + i32(0) + u8(4)),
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

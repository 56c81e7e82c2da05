/*
 * Corvane engine demo: paints a small picture through the public interface only, the way
 * the application drives the engine, and writes it as a PNG.
 *
 *   corvane_demo [output.png]      (default: demo.png in the current folder)
 *
 * It seeds the engine, makes an 800 x 600 document with a white background layer and two
 * more layers, paints strokes with a smooth round brush, a grit brush, a pick-up brush that
 * remixes the colours it crosses, an eraser and a brush held back by the selection mask,
 * commits one undo step per stroke, undoes and redoes one, renders the view and writes it.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "pelorin.h"

#define W 800
#define H 600

static double now_seconds(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

/* Square root by Newton's method (keeps the demo free of the maths library). */
static double root(double v) {
  double r = v > 1 ? v : 1;
  int k;
  if (v <= 0) return 0;
  for (k = 0; k < 40; ++k) r = 0.5 * (r + v / r);
  return r;
}

/* A cubic Bezier from p0 to p3. */
typedef struct {
  double x0, y0, x1, y1, x2, y2, x3, y3;
} Curve;

static void curve_at(const Curve* c, double t, double* x, double* y) {
  double u = 1.0 - t;
  double a = u * u * u, b = 3 * u * u * t, d = 3 * u * t * t, e = t * t * t;
  *x = a * c->x0 + b * c->x1 + d * c->x2 + e * c->x3;
  *y = a * c->y0 + b * c->y1 + d * c->y2 + e * c->y3;
}

typedef enum { DAB_PAINT, DAB_ERASE, DAB_MASK } DabKind;

static long g_total_dabs = 0;
static double g_total_seconds = 0;

/* Places dabs along the curve every `spacing` pixels, as the stroke engine does, and
 * commits the stroke as one undo step. Returns the number of dabs. */
static long stroke(const char* what, const Curve* c, double spacing, DabKind kind) {
  double px, py, travelled = spacing; /* a dab at the very start */
  long dabs = 0;
  int i;
  double t0 = now_seconds();
  curve_at(c, 0.0, &px, &py);
  for (i = 0; i <= 4000; ++i) {
    double x, y;
    curve_at(c, i / 4000.0, &x, &y);
    travelled += root((x - px) * (x - px) + (y - py) * (y - py));
    px = x;
    py = y;
    if (travelled >= spacing) {
      travelled = 0;
      if (kind == DAB_ERASE) PLR_SetEraseModeOn();
      if (kind == DAB_MASK) PLR_SetMaskMakerOn();
      PLR_DrawDabGrit((int32_t)x, (int32_t)y);
      ++dabs;
    }
  }
  double dt = now_seconds() - t0;
  PLR_SaveUndoBuffer();
  g_total_dabs += dabs;
  g_total_seconds += dt;
  printf("  %-44s %5ld dabs  %8.2f us per dab\n", what, dabs, dabs ? dt * 1e6 / (double)dabs : 0.0);
  return dabs;
}

/* The tool: alpha 1, no texture or shape picture. Set after the size, since the round
 * dab shape is built for the size in force. */
static void tool(int32_t dabitSize, int32_t dabDensity, int32_t dabitDensity, int32_t softEdge,
                 int32_t colorVary, int32_t dabitLength, int32_t blend, int32_t primary, int32_t remix) {
  PLR_SetTool(1.0f, dabitSize, dabDensity, dabitDensity, softEdge, colorVary, dabitLength, blend, primary,
              remix, 0, 0, 0, NULL, NULL, 0);
  PLR_SetMixMode(32, 255);
  PLR_SetAlpha(100);
}

int main(int argc, char** argv) {
  const char* out = argc > 1 ? argv[1] : "demo.png";
  int32_t layer;
  uint8_t* bgr;
  uint8_t* rgb;
  size_t i;

  printf("Corvane engine demo\n");
  PLR_SetRandomSeed(20240611u);
  PLR_SetLastError("None");
  PLR_CreateImage(NULL, W, H, 999, 32);
  PLR_SetUndoLevels(25);
  PLR_SetUndoMB(64);

  /* Layer 1: white paper. Layers 2 and 3: transparent, for paint. */
  for (layer = 1; layer <= 3; ++layer) {
    if (!PLR_CreateLayer(layer, W, H)) {
      fprintf(stderr, "could not create layer %d\n", (int)layer);
      return 1;
    }
    PLR_SetLayerOptions(layer, 1, 0, 100, "Normal");
  }
  PLR_SetLayer(1);
  PLR_Clear(255, 255, 255, 255);
  PLR_ClearUndo();
  printf("document %d x %d, %d layers (white background and two paint layers)\n", W, H,
         (int)PLR_GetLayerCount());

  printf("strokes:\n");
  PLR_SetLayer(2);
  {
    Curve c = {60, 480, 200, 120, 420, 560, 740, 150};
    PLR_SetSize(46);
    PLR_SetColor(30, 90, 200);
    tool(0, 255, 255, 160, 0, 1, 0, 0, 0);
    stroke("smooth round brush, blue, size 46", &c, 46 / 6.0, DAB_PAINT);
  }
  {
    Curve c = {80, 120, 300, 40, 420, 320, 720, 420};
    PLR_SetSize(70);
    PLR_SetDensity(160);
    PLR_SetColor(210, 70, 30);
    tool(3, 170, 150, 90, 30, 6, 0, 0, 0);
    stroke("grit brush, orange, size 70", &c, 70 / 5.0, DAB_PAINT);
  }
  {
    /* Starts on the blue stroke, picks up its colour and smears it along, remixing what
     * it crosses. */
    Curve c = {332, 334, 450, 250, 560, 420, 720, 300};
    PLR_SetSize(56);
    PLR_SetColor(250, 220, 60);
    tool(0, 255, 255, 200, 0, 1, 220, 24, 1);
    PLR_CopyBlendBufferSurface(332, 334, 32, 1); /* mostly the surface, a little paint colour */
    stroke("pick-up brush with remix, size 56", &c, 56 / 8.0, DAB_PAINT);
  }
  {
    Curve c = {200, 560, 300, 400, 520, 420, 620, 80};
    PLR_SetSize(28);
    tool(0, 255, 255, 200, 0, 1, 0, 0, 0);
    stroke("eraser, size 28", &c, 28 / 6.0, DAB_ERASE);
  }
  printf("undo the eraser stroke: %s", PLR_CanUndo() ? "possible" : "impossible");
  PLR_Undo();
  printf(", undone; redo: %s", PLR_CanRedo() ? "possible" : "impossible");
  PLR_Redo();
  printf(", redone (current layer %d)\n", (int)PLR_GetLayerNum());

  /* A band of the selection mask is protected (white paints "protected"), then a stroke on
   * layer 3 crosses it and leaves the band untouched. */
  PLR_SetLayer(3);
  {
    Curve band = {400, 20, 400, 200, 400, 400, 400, 580};
    PLR_SetSize(90);
    PLR_SetColor(255, 255, 255);
    tool(0, 255, 255, 0, 0, 1, 0, 0, 0);
    stroke("selection mask: protect a vertical band", &band, 10, DAB_MASK);
  }
  {
    Curve c = {40, 520, 300, 500, 520, 560, 770, 480};
    PLR_SetSize(60);
    PLR_SetColor(40, 160, 70);
    tool(0, 255, 255, 120, 0, 1, 0, 0, 0);
    stroke("green stroke, held back by the mask", &c, 60 / 6.0, DAB_PAINT);
  }
  printf("total: %ld dabs, %.2f us per dab on average\n", g_total_dabs,
         g_total_dabs ? g_total_seconds * 1e6 / (double)g_total_dabs : 0.0);

  /* The view at 1:1, composited by the engine into blue-green-red rows. */
  bgr = (uint8_t*)malloc((size_t)W * H * 3);
  rgb = (uint8_t*)malloc((size_t)W * H * 3);
  if (!bgr || !rgb) {
    fprintf(stderr, "out of memory\n");
    return 1;
  }
  memset(bgr, 0, (size_t)W * H * 3);
  PLR_SetScale(1, 1);
  PLR_SetViewSize(W, H);
  {
    double t0 = now_seconds();
    PLR_Render(bgr, W * 3, 0, 0, W, H);
    printf("rendered the view in %.2f ms\n", (now_seconds() - t0) * 1e3);
  }
  for (i = 0; i < (size_t)W * H; ++i) {
    rgb[i * 3] = bgr[i * 3 + 2];
    rgb[i * 3 + 1] = bgr[i * 3 + 1];
    rgb[i * 3 + 2] = bgr[i * 3];
  }
  if (!PLR_WriteToFileRGB24(rgb, W, H, out, ".png", 96)) {
    fprintf(stderr, "Failed to write the image! (%s)\n", out);
    return 1;
  }
  printf("wrote %s (%d x %d PNG, %d dpi)\n", out, W, H, (int)PLR_GetDPIFromFile(out));
  printf("last engine error: %s\n", PLR_GetLastError());
  free(bgr);
  free(rgb);
  PLR_DeleteImage();
  return 0;
}

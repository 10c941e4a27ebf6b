/*
 * Draws each navigator button's picture as vector shapes on a 16-unit grid centred on the origin.
 * PaintNavGlyph moves the origin to the box's centre and scales the grid so the picture spans 70%
 * of the box's shorter side, then picks the shapes by button kind. The helpers draw in grid units
 * with the colours PaintNavGlyph hands them, and those colours all collapse to the disabled colour
 * when the button is off. The painter is saved and restored around the whole drawing, so the
 * caller's pen, brush and transform come back unchanged.
 */
#include "data/controls/nav_button_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>

namespace controls {
namespace {

// The pictures are designed on a 16 x 16 grid centred on the origin.
constexpr qreal kGrid = 16.0;

// The triangle is 10 units tall with its tip on the x axis, and the side the tip lies on sets the
// direction: tipX -3.5 with baseX 3.5 points left.
QPolygonF Triangle(qreal tipX, qreal baseX) {
  return QPolygonF({QPointF(tipX, 0), QPointF(baseX, -5), QPointF(baseX, 5)});
}

// Fills with whatever brush and pen the painter holds; PaintNavGlyph sets the pen to none first,
// so the shape gets no outline.
void FillTriangle(QPainter& p, qreal tipX, qreal baseX) { p.drawPolygon(Triangle(tipX, baseX)); }

// 2 units wide and 10 tall, the same height as the triangles, with its left edge at x.
void FillBar(QPainter& p, qreal x) { p.drawRect(QRectF(x, -5, 2, 10)); }

// Drawn along the x axis with the tip at x -8, then turned 45 degrees anticlockwise on screen,
// since Qt's y axis points down: the tip lands near (-5.7, 5.7), down and to the left.
// save/restore keeps the rotation and pen from reaching the caller.
void DrawPencil(QPainter& p, const QColor& body, const QColor& ink) {
  p.save();
  p.rotate(-45);
  p.setPen(QPen(ink, 0.9));
  p.setBrush(body);
  p.drawRect(QRectF(-3.5, -2.2, 11, 4.4));
  p.drawPolygon(QPolygonF({QPointF(-3.5, -2.2), QPointF(-8, 0), QPointF(-3.5, 2.2)}));
  // The tip is filled in the ink colour on top of the outlined cone, with no pen, so it keeps a
  // clean edge.
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawPolygon(QPolygonF({QPointF(-6.2, -0.9), QPointF(-8, 0), QPointF(-6.2, 0.9)}));
  p.restore();
}

void DrawCheck(QPainter& p, const QColor& ink) {
  // No brush, so the polyline is not filled; round caps and joins soften the check's ends and
  // corner.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(QPolygonF({QPointF(-5, 0), QPointF(-1.5, 4), QPointF(5.5, -4.5)}));
}

void DrawCross(QPainter& p, const QColor& ink) {
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(-4.5, -4.5), QPointF(4.5, 4.5));
  p.drawLine(QPointF(-4.5, 4.5), QPointF(4.5, -4.5));
}

// drawArc measures angles in sixteenths of a degree, hence the factors of 16.
void DrawRefresh(QPainter& p, const QColor& ink) {
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::FlatCap));
  const QRectF circle(-5, -5, 10, 10);
  p.drawArc(circle, 90 * 16, 270 * 16);  // from 12 o'clock anticlockwise round to 3 o'clock
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  // The arrowhead's point sits at (3.5, -5), just right of the arc's top end at (0, -5), so it
  // points along the arc.
  p.drawPolygon(QPolygonF({QPointF(-1, -8), QPointF(3.5, -5), QPointF(-1, -2)}));
}

}  // namespace

void PaintNavGlyph(QPainter& painter, TNavigateBtn button, const QRectF& box, bool enabled,
                   const QColor& disabledColor) {
  // Every colour falls back to disabledColor while the button is off, so a disabled picture is
  // drawn in that one colour, the pencil's body included.
  const QColor black = enabled ? QColor(Qt::black) : disabledColor;
  const QColor green = enabled ? QColor(0, 128, 0) : disabledColor;
  const QColor red = enabled ? QColor(192, 0, 0) : disabledColor;
  const QColor yellow = enabled ? QColor(230, 190, 40) : disabledColor;

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(box.center());
  // For a 30 x 20 box: side = 20 * 0.7 = 14, so one grid unit becomes 14 / 16 = 0.875 pixels.
  const qreal side = std::min(box.width(), box.height()) * 0.7;
  painter.scale(side / kGrid, side / kGrid);
  // Sets up for the filled shapes; the stroked shapes set their own pen and brush.
  painter.setPen(Qt::NoPen);
  painter.setBrush(black);

  // There is no default case, so a value outside the ten kinds draws nothing.
  switch (button) {
    case TNavigateBtn::nbFirst:
      FillBar(painter, -5);
      FillTriangle(painter, -3, 4);
      break;
    case TNavigateBtn::nbPrior:
      FillTriangle(painter, -3.5, 3.5);
      break;
    case TNavigateBtn::nbNext:
      FillTriangle(painter, 3.5, -3.5);
      break;
    case TNavigateBtn::nbLast:
      FillTriangle(painter, 3, -4);
      FillBar(painter, 3);
      break;
    case TNavigateBtn::nbInsert:
      painter.drawRect(QRectF(-5, -1, 10, 2));
      painter.drawRect(QRectF(-1, -5, 2, 10));
      break;
    case TNavigateBtn::nbDelete:
      painter.drawRect(QRectF(-5, -1, 10, 2));
      break;
    case TNavigateBtn::nbEdit:
      DrawPencil(painter, yellow, black);
      break;
    case TNavigateBtn::nbPost:
      DrawCheck(painter, green);
      break;
    case TNavigateBtn::nbCancel:
      DrawCross(painter, red);
      break;
    case TNavigateBtn::nbRefresh:
      DrawRefresh(painter, green);
      break;
  }
  painter.restore();
}

}  // namespace controls

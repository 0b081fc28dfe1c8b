#pragma once

#include <QWidget>

#include "lot_protocol.h"

namespace quarnel::sim {

// The elements of the LOT screen. Each paints the protocol's state and turns clicks and keys
// into protocol steps; none keeps state of its own. They are painted by hand, with no caret,
// focus frame or animation, so that a picture of one state matches that state and only it.

// Rows PRODUCT_ROW_HEIGHT px apart, as the plant program's list.
inline constexpr int PRODUCT_ROW_HEIGHT = 50;
inline constexpr int LOT_ROW_HEIGHT = 30;

class ProductListView : public QWidget {
 public:
  ProductListView(LotProtocol& protocol, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override { mousePressEvent(event); }
  void keyPressEvent(QKeyEvent* event) override;

 private:
  LotProtocol& protocol_;
};

class LotListView : public QWidget {
 public:
  LotListView(LotProtocol& protocol, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override { mousePressEvent(event); }
  void keyPressEvent(QKeyEvent* event) override;

 private:
  LotProtocol& protocol_;
};

// The LOT input field: ready (empty, green, "LOT 스캔 대기"), typing, busy (amber, "처리 중")
// or holding a refused LOT (red).
class LotInputView : public QWidget {
 public:
  LotInputView(LotProtocol& protocol, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override { mousePressEvent(event); }
  void keyPressEvent(QKeyEvent* event) override;

 private:
  LotProtocol& protocol_;
};

// The first-in prompt or an alert, drawn as a box with a coloured head band.
class LotBoxView : public QWidget {
 public:
  static constexpr int HEAD_HEIGHT = 40;

  LotBoxView(LotProtocol& protocol, LotProtocol::Box kind, QWidget* parent);
  LotProtocol::Box kind() const { return kind_; }
  // Where the box's text is drawn, in the box's coordinates.
  QRect text_rect() const;
  // The text shown when the protocol has none open (for the picture of the box).
  void set_sample_text(const QString& text) { sample_ = text; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  LotProtocol& protocol_;
  LotProtocol::Box kind_;
  QString sample_;
};

}  // namespace quarnel::sim

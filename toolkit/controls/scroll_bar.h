// CScrollBarUI: the vertical scroll bar of a container. Up arrow at the top,
// down arrow at the bottom (each as tall as the bar is wide), the thumb on
// the rail between them. Its look comes from the window's VScrollBar
// default; a part whose state picture cannot be drawn shows its normal one.
#pragma once

#include "toolkit/controls/control.h"

class CContainerUI;

class CScrollBarUI : public CControlUI {
 public:
  enum Part { kNone, kButton1, kButton2, kThumb, kRailBefore, kRailAfter };

  // Pixels one arrow click scrolls; the wheel scrolls three of them a notch.
  static constexpr int kLineStep = 16;

  explicit CScrollBarUI(CContainerUI* owner);

  std::string_view className() const override { return "ScrollBar"; }
  bool setAttribute(std::string_view name, std::string_view value) override;

  // `range`: how far the content scrolls; `page`: the visible height.
  void setScrollInfo(int range, int page, int pos);
  void setPos(const Rect& rect) override;

  Part partAt(Point point) const;
  Rect partRect(Part part) const;
  Part hotPart() const { return hot_; }
  Part pushedPart() const { return pushed_; }

  bool handleEvent(const ControlEvent& event) override;

 protected:
  void paintStatusImage(PaintContext& context) override;

 private:
  struct PartImages {
    ControlImage normal;
    ControlImage hot;
    ControlImage pushed;
  };

  void layoutParts();
  void paintPart(PaintContext& context, Part part, const PartImages& images);
  void scrollTo(int pos);

  CContainerUI* owner_;
  PartImages button1_;
  PartImages button2_;
  PartImages thumb_;
  bool showButton1_ = true;
  bool showButton2_ = true;
  int range_ = 0;
  int page_ = 0;
  int scrollPos_ = 0;
  Rect button1Rect_;
  Rect button2Rect_;
  Rect thumbRect_;
  Rect railRect_;
  Part hot_ = kNone;
  Part pushed_ = kNone;
  int dragStartY_ = 0;
  int dragStartPos_ = 0;
};

// CProgressUI: a horizontal bar, range 0 to 100, value 0, 12 pixels high
// unless the layout says otherwise. The foreground picture is stretched over
// the filled part: the left (value - min) / (max - min) of the width.
#pragma once

#include "toolkit/controls/label.h"

class CProgressUI : public CLabelUI {
 public:
  CProgressUI();
  std::string_view className() const override { return "Progress"; }
  bool setAttribute(std::string_view name, std::string_view value) override;

  int minValue() const { return min_; }
  int maxValue() const { return max_; }
  int value() const { return value_; }
  // Kept as given; painting clamps it to the range.
  void setValue(int value);
  void setRange(int min, int max);

  // The part of the bar the foreground picture covers.
  Rect filledRect() const;
  // The share done, as a screen reader reads it: "45%".
  std::string accessibleValue() const override;

 protected:
  void paintStatusImage(PaintContext& context) override;
  AccessibleRole defaultAccessibleRole() const override { return AccessibleRole::kProgressBar; }

 private:
  ControlImage foreImage_;
  int min_ = 0;
  int max_ = 100;
  int value_ = 0;
};

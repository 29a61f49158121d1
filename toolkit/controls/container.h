// Containers: CContainerUI (every child fills it), the stacks
// CVerticalLayoutUI and CHorizontalLayoutUI, and CTabLayoutUI (one page at a
// time). A container places its children whenever its own rectangle is set
// (toolkit/layout/placement.h has the rules), and may carry a vertical
// scroll bar.
#pragma once

#include <memory>
#include <vector>

#include "toolkit/controls/control.h"
#include "toolkit/layout/placement.h"

class CScrollBarUI;

class CContainerUI : public CControlUI {
 public:
  CContainerUI();
  ~CContainerUI() override;

  std::string_view className() const override { return "Container"; }
  CContainerUI* asContainer() override { return this; }
  bool setAttribute(std::string_view name, std::string_view value) override;

  // Appends a child; the container owns it.
  CControlUI* add(std::unique_ptr<CControlUI> child);
  size_t count() const { return children_.size(); }
  CControlUI* childAt(size_t index) const {
    return index < children_.size() ? children_[index].get() : nullptr;
  }

  const Rect& inset() const { return inset_; }
  void setInset(const Rect& inset);

  // The vertical scroll bar, created with the VScrollBar default applied;
  // null without one. It shows only while the content is taller than the
  // container.
  void enableVerticalScrollBar(bool enable);
  CScrollBarUI* verticalScrollBar() const { return scrollBar_.get(); }
  int scrollPos() const { return scrollPos_; }
  int scrollRange() const { return scrollRange_; }
  // Clamped to 0..scrollRange().
  void setScrollPos(int pos);

  void setPos(const Rect& rect) override;
  CControlUI* findControlAt(Point point) override;
  bool handleEvent(const ControlEvent& event) override;

 protected:
  // Places the visible, non-floating children inside `area` (the rectangle
  // less inset and scroll bar), before the scroll offset is applied.
  virtual std::vector<Rect> placeChildren(const Rect& area, const std::vector<CControlUI*>& flow);
  // How tall the children want to be in `area`; more than its height makes
  // the scroll bar appear.
  virtual int64_t contentHeight(const Rect& area, const std::vector<CControlUI*>& flow) const;
  void paintChildren(PaintContext& context) override;

  static placement::Item itemOf(const CControlUI& child);
  static std::vector<placement::Item> itemsOf(const std::vector<CControlUI*>& flow);

  std::vector<std::unique_ptr<CControlUI>> children_;

 private:
  Rect inset_;
  std::unique_ptr<CScrollBarUI> scrollBar_;
  int scrollPos_ = 0;
  int scrollRange_ = 0;
};

class CVerticalLayoutUI : public CContainerUI {
 public:
  std::string_view className() const override { return "VerticalLayout"; }
  bool setAttribute(std::string_view name, std::string_view value) override;

  // The drag strip: that many pixels along the bottom edge, or along the top
  // edge when negative; 0 for none.
  int sepHeight() const { return sepHeight_; }

  CControlUI* findControlAt(Point point) override;
  bool handleEvent(const ControlEvent& event) override;
  Cursor cursorAt(Point point) const override;

 protected:
  std::vector<Rect> placeChildren(const Rect& area, const std::vector<CControlUI*>& flow) override;
  int64_t contentHeight(const Rect& area, const std::vector<CControlUI*>& flow) const override;

 private:
  bool inSepStrip(Point point) const;

  int sepHeight_ = 0;
  bool dragging_ = false;
  int dragStartY_ = 0;
  int dragStartHeight_ = 0;
};

class CHorizontalLayoutUI : public CContainerUI {
 public:
  std::string_view className() const override { return "HorizontalLayout"; }

 protected:
  std::vector<Rect> placeChildren(const Rect& area, const std::vector<CControlUI*>& flow) override;
};

class CTabLayoutUI : public CContainerUI {
 public:
  std::string_view className() const override { return "TabLayout"; }
  // The first visible page becomes the selected one; the others hide.
  void finishBuild() override;

  // Shows page `index` and hides the others. False, changing nothing, for
  // an index that names no page.
  bool selectItem(int index);
  int currentSelection() const { return selected_; }

 private:
  int selected_ = -1;
};

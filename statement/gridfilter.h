// The column filter of the statement editor's main grid (Command7, Alt+F1): the kit's filter
// form `filttext` over the grid's own model. The main grid's rows are the page's rows (the
// filter of pages 2-4) narrowed by the column filter in force; each new column filter keeps
// the one in force as its condition, so successive filters narrow each other until the right
// button cancels them. A page change starts without a column filter.
#pragma once

#include <functional>

#include "platform/ui/browse.h"
#include "shell/filttext.h"

namespace orve::statement {

// How the filter form is run: empty runs the modal window; a test drives the form's logic.
inline std::function<void(shell::Filttext&)> filterDialog;

// Runs the filter form over `target` (the modal window, or `filterDialog`).
void runFilter(shell::FilterTarget& target);

// A grid's model as the filter form's target: the filter kept in `kept`, applied by `refilter`
// (which lays it over the grid's own rows).
class ModelFilterTarget : public shell::FilterTarget {
 public:
  ModelFilterTarget(ui::BrowseModel& model, QWidget* window, shell::TableFilter& kept, std::function<void()> refilter)
      : model_(model), window_(window), kept_(kept), refilter_(std::move(refilter)) {}
  DbfTable& table() const override { return model_.table(); }
  ui::BrowseModel& model() const override { return model_; }
  const shell::TableFilter& filter() const override { return kept_; }
  bool setFilter(const shell::TableFilter& f) override {
    kept_ = f;
    refilter_();
    return !kept_.empty() || f.empty();
  }
  QWidget* window() const override { return window_; }

 private:
  ui::BrowseModel& model_;
  QWidget* window_;
  shell::TableFilter& kept_;
  std::function<void()> refilter_;
};

}  // namespace orve::statement

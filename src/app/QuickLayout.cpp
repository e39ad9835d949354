/*
 * Polishes a whole item tree, parents before children, until its implicit height stops changing.
 */
#include "app/QuickLayout.h"

#include <QQuickItem>

namespace kovela {
namespace {

void polishTree(QQuickItem* item) {
  item->ensurePolished();
  for (QQuickItem* child : item->childItems()) polishTree(child);
}

}  // namespace

void settleLayout(QQuickItem* root) {
  if (!root) return;
  for (int pass = 0; pass < 4; ++pass) {
    const qreal before = root->implicitHeight();
    polishTree(root);
    // The first pass never ends the loop; four passes are the limit even if the height still
    // moves.
    if (pass > 0 && qFuzzyCompare(before, root->implicitHeight())) break;
  }
}

}  // namespace kovela

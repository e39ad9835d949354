#pragma once

class QQuickItem;

namespace kovela {

// Lays a QML tree out now, so that its natural (implicit) height is known before the window shows
// its first frame. Layouts work out their sizes when polished, and wrapped texts only know their
// height once their width is set, so a few passes settle it (each pass only redoes what moved).
// Main thread only.
void settleLayout(QQuickItem* root);

}  // namespace kovela

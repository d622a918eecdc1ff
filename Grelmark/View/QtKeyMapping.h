#pragma once
// Qt key events as the keyboard encoder takes them.

#include "Grelmark/Core/Input/KeyEvent.h"

#include <QKeyEvent>

namespace grelmark {

KeyEvent keyEventFromQt(const QKeyEvent& event, KeyEventType type);

} // namespace grelmark

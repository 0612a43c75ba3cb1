#pragma once

// With $AMBREL_SCREENSHOT_DIR set, the window saves a picture of itself as
// "AmbrelManager.png" in that folder once it has been shown and laid out,
// with the window's title as the picture's text "Title".

class QWidget;

void scheduleWindowScreenshot(QWidget* window);

#pragma once

// A tool box draws its items' icons at the style's small icon size, which
// grows with the desktop's font resolution, and an icon is never drawn
// larger than its picture: a smaller picture among larger ones would be
// drawn smaller than its neighbours.

class QToolBox;

// Each item's icon drawn from its picture scaled to the largest picture
// among the items, so all of them are drawn at one size.
void drawToolBoxIconsAlike(QToolBox* box);

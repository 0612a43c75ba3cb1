#pragma once

// Pictures drawn from an installed icon theme, as a map file lists them:
// one line per picture, "<picture> <icon file> [emblem=<icon file>|label=<text>]",
// icon files relative to the theme folder, '#' starting a comment.

#include <QDir>
#include <QImage>
#include <QSize>
#include <QString>

#include <map>
#include <optional>

struct ThemePicture {
    QString icon;
    QString emblem;  // empty: none
    QString label;   // empty: none
};

class ThemePictures {
public:
    // Nothing when the map cannot be read or has a bad line; says why on
    // standard error.
    static std::optional<ThemePictures> load(const QString& mapFile, const QDir& theme);

    bool lists(const QString& picture) const { return pictures_.count(picture) != 0; }
    // The picture at the size, the icon centred with its proportions kept; a
    // null image when an icon file is missing or no valid SVG.
    QImage draw(const QString& picture, const QSize& size) const;

private:
    QDir theme_;
    std::map<QString, ThemePicture> pictures_;
};

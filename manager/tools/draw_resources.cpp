// Draws every picture that the manager's resource file lists, at build time:
// draw_resources <resource file> <output folder> <icon theme folder> <theme map>.
//
// Icons come from the installed icon theme as the theme map says; the dial,
// the needle, the check boxes, the radio buttons and the maker's logo are
// drawn here. Sizes that the window relies on are fixed here (the suite
// page's pictures, the gauge's pivot and sweep). A picture that is neither
// mapped nor drawn here fails the build.

#include "theme_pictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QXmlStreamReader>

#include <cmath>
#include <cstdio>
#include <map>

namespace {

// The dial's needle turns about this point of the dial picture and sweeps
// 93 degrees clockwise from its rest position for 0 to 100 percent.
constexpr double kPivotX = 287;
// The dial picture is 574 by 360, so x = 287 is its middle and the pivot lies 61 pixels above the
// lower edge. The needle picture has the same size and pivot, so the two must change together.
constexpr double kPivotY = 299;
constexpr double kSweep = 93;
// Half the sweep lies on either side of straight up: rest is at 90 + 46.5 = 136.5 degrees, and 100
// percent at 136.5 - 93 = 43.5.
constexpr double kRestAngle = 90 + kSweep / 2;  // degrees, counter-clockwise from east
// Shorter than the 235 at which drawDial starts its marks, so the tip stops 5 pixels short of the
// scale.
constexpr double kNeedleLength = 230;

// Keys must match the resource file's paths exactly, folder and letter case included. A path that
// differs falls through to the general sizes in sizeOf().
const std::map<QString, QSize>& fixedSizes() {
    static const std::map<QString, QSize> sizes = {
        {"ambrel_icons/blue_eye.png", {45, 101}},
        {"ambrel_icons/red_eye.png", {45, 101}},
        {"ambrel_icons/ambrel_blue.png", {2040, 500}},
        {"ambrel_icons/Ambrel.png", {256, 256}},
        {"images/dashb_blue.png", {120, 82}},
        {"images/cv_blue.png", {89, 92}},
        {"images/ddbb_blue.png", {81, 98}},
        {"ambrel_status/dashb_status_red.png", {120, 82}},
        {"ambrel_status/dashb_status_green.png", {120, 82}},
        {"ambrel_status/dashb_status_yellow.png", {120, 82}},
        {"ambrel_status/cv_status_red.png", {89, 92}},
        {"ambrel_status/cv_status_green.png", {89, 92}},
        {"ambrel_status/cv_status_yellow.png", {89, 92}},
        {"ambrel_status/ddbb_status_red.png", {81, 98}},
        {"ambrel_status/ddbb_status_green.png", {81, 98}},
        {"ambrel_status/ddbb_status_yellow.png", {81, 98}},
        {"ambrel_status/legend_green.png", {16, 16}},
        {"ambrel_status/legend_blue.png", {16, 16}},
        {"ambrel_status/legend_red.png", {16, 16}},
        {"ambrel_status/legend_yellow.png", {16, 16}},
        {"images/dashboard_big.png", {80, 80}},
        {"images/database.png", {40, 40}},
        {"images/dashboard.png", {16, 16}},
        {"images/capture_machine_settings.png", {40, 40}},
        {"images/edit.png", {40, 40}},
        {"images/file.png", {48, 48}},
        // Device-type pictures, shown 128 pixels wide like the models'.
        {"images/disconnected.png", {128, 128}},
        {"images/warning.png", {128, 128}},
        {"gauge/gauge.png", {574, 360}},
        {"gauge/needle.png", {574, 360}},
        {"gps/green.png", {24, 24}},
        {"gps/red.png", {24, 24}},
        {"gps/yellow.png", {24, 24}},
        {"images/checkedbox.png", {20, 20}},
        {"images/uncheckedbox.png", {20, 20}},
        {"images/green_check.png", {20, 20}},
        {"images/radiobutton_selected.png", {15, 15}},
        {"images/radiobutton_notselected.png", {15, 15}},
        {"images/radiobutton_green.png", {15, 15}},
    };
    return sizes;
}

// An exact entry wins; after that only the folder decides, 128 pixels square below nerivo_icons/
// and 32 elsewhere.
QSize sizeOf(const QString& path) {
    auto found = fixedSizes().find(path);
    if (found != fixedSizes().end()) {
        return found->second;
    }
    return path.startsWith("nerivo_icons/") ? QSize(128, 128) : QSize(32, 32);
}

// The tick of a check box or radio button: green when the name says so.
QColor tickColourOf(const QString& name) {
    // drawBox() also uses this colour, darkened, for the frame, so the unticked pictures get a
    // blue frame although they show no mark.
    return name.contains("green") ? QColor(0x27, 0xae, 0x60) : QColor(0x3d, 0xae, 0xe9);
}

QPointF onCircle(QPointF centre, double radius, double degrees) {
    double radians = degrees * M_PI / 180.0;
    // Image rows count downwards while angles count counter-clockwise, hence the minus before the
    // sine. With centre (287, 299), radius 230 and 90 degrees the point is (287, 69), straight
    // above.
    return centre + QPointF(radius * std::cos(radians), -radius * std::sin(radians));
}

void drawDial(QPainter& painter) {
    QPointF pivot(kPivotX, kPivotY);
    painter.setPen(QPen(QColor(0x50, 0x50, 0x50), 6));
    QRectF arc(pivot.x() - 260, pivot.y() - 260, 520, 520);
    // drawArc takes sixteenths of a degree and runs counter-clockwise from its start, so it starts
    // at the 100 percent end: 43.5 * 16 = 696, with a span of 93 * 16 = 1488.
    int start = static_cast<int>((kRestAngle - kSweep) * 16);
    painter.drawArc(arc, start, static_cast<int>(kSweep * 16));
    for (int step = 0; step <= 10; ++step) {
        // The angle falls as the value rises: step 0 is at 136.5 degrees, step 5 at 90 and step 10
        // at 43.5.
        double angle = kRestAngle - kSweep * step / 10.0;
        // Steps 0, 5 and 10 leave no remainder and get the thick, long marks. Red starts at step
        // 9, so the mark for 80 percent is still grey.
        painter.setPen(QPen(step > 8 ? QColor(0xd6, 0x2d, 0x2d) : QColor(0x50, 0x50, 0x50), step % 5 ? 3 : 6));
        painter.drawLine(onCircle(pivot, 235, angle), onCircle(pivot, step % 5 ? 250 : 260, angle));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x30, 0x30, 0x30));
    painter.drawEllipse(pivot, 14, 14);
}

// The needle is drawn in its rest position, 0 percent. Turning the picture clockwise about the
// pivot by 0.93 degrees per percent puts it on a value; 50 percent turns it 46.5 degrees, to
// straight up.
void drawNeedle(QPainter& painter) {
    QPointF pivot(kPivotX, kPivotY);
    QPointF tip = onCircle(pivot, kNeedleLength, kRestAngle);
    // Taken about the origin, this is an offset rather than a point: 7 pixels at right angles to
    // the needle. Added to and subtracted from the pivot, it gives a base 14 pixels wide.
    QPointF side = onCircle(QPointF(0, 0), 7, kRestAngle + 90);
    QPolygonF needle({pivot + side, tip, pivot - side});
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xd6, 0x2d, 0x2d));
    painter.drawPolygon(needle);
    painter.drawEllipse(pivot, 10, 10);
}

void drawBox(QPainter& painter, const QRectF& area, bool round, bool ticked, QColor colour) {
    painter.setPen(QPen(colour.darker(140), 2));
    painter.setBrush(Qt::white);
    // The pen is 2 wide and reaches 1 pixel beyond the shape, so the inset of 2 keeps the frame
    // from being cut off at the picture's edge.
    QRectF inner = area.adjusted(2, 2, -2, -2);
    round ? painter.drawEllipse(inner) : painter.drawRoundedRect(inner, 3, 3);
    if (ticked) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        // The mark takes the middle half of the shape: in a 20 pixel picture the inner area is 16
        // wide and the mark 8, from 6 to 14.
        QRectF mark = inner.adjusted(inner.width() / 4, inner.height() / 4, -inner.width() / 4, -inner.height() / 4);
        round ? painter.drawEllipse(mark) : painter.drawRect(mark);
    }
}

// The pictures drawn here; a null image for any other.
QImage drawPicture(const QString& path) {
    const QString name = QFileInfo(path).completeBaseName();
    // "uncheckedbox" contains "checkedbox" and so counts as a box here; whether it is ticked is
    // decided further down by comparing the whole name.
    const bool box = name.contains("checkbox") || name.contains("checkedbox") || name == "green_check";
    const bool radio = name.startsWith("radiobutton");
    if (path != "gauge/gauge.png" && path != "gauge/needle.png" && !box && !radio) {
        return QImage();
    }
    QImage image(sizeOf(path), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it has to be cleared before anything is painted with
    // transparency around it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF area(QPointF(0, 0), QSizeF(image.size()));
    if (path == "gauge/gauge.png") {
        drawDial(painter);
    } else if (path == "gauge/needle.png") {
        drawNeedle(painter);
    } else if (box) {
        drawBox(painter, area, false, name == "checkedbox" || name == "green_check", tickColourOf(name));
    } else {
        // Every radio button except radiobutton_notselected gets a mark, so radiobutton_green is a
        // selected one in green.
        drawBox(painter, area, true, name != "radiobutton_notselected", tickColourOf(name));
    }
    return image;
}

// The maker's logo: two nested chevrons under a bar.
const char kLogo[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="96" height="32" viewBox="0 0 96 32">
  <rect x="2" y="2" width="92" height="6" rx="3" fill="#2062cc"/>
  <path d="M8 12 L24 28 L40 12" fill="none" stroke="#2062cc" stroke-width="5"/>
  <path d="M36 12 L52 28 L68 12" fill="none" stroke="#5a8fe0" stroke-width="5"/>
  <circle cx="82" cy="20" r="8" fill="#2062cc"/>
</svg>
)";

bool writeFile(const QString& target, const QByteArray& content) {
    QFile file(target);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

}  // namespace

int main(int argc, char** argv) {
    // Drawing label text needs the application object for its fonts. It also removes the options
    // Qt knows from argc and argv, so the arguments are counted only afterwards.
    QGuiApplication application(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: draw_resources <resource file> <output folder> <icon theme folder> <theme map>\n");
        return 2;
    }
    QFile resources(QString::fromLocal8Bit(argv[1]));
    if (!resources.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "draw_resources: cannot read %s\n", argv[1]);
        return 1;
    }
    QDir output(QString::fromLocal8Bit(argv[2]));
    const std::optional<ThemePictures> theme =
        ThemePictures::load(QString::fromLocal8Bit(argv[4]), QDir(QString::fromLocal8Bit(argv[3])));
    // load() has already printed the reason.
    if (!theme) {
        return 1;
    }
    QXmlStreamReader reader(&resources);
    int drawn = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("file")) {
            // This moves the reader on to the closing tag, so the loop carries on behind the
            // element. A nested element inside it raises a reader error, which is reported after
            // the loop.
            const QString path = reader.readElementText().trimmed();
            const QString target = output.filePath(path);
            output.mkpath(QFileInfo(target).path());
            bool written = false;
            // Any SVG path gets the logo, whatever its name, and the theme map is not asked.
            if (path.endsWith(".svg")) {
                written = writeFile(target, kLogo);
            } else {
                // The map goes first, so an entry for a check box or the dial replaces the drawing
                // made here. draw() may only be called for a listed picture, which lists() makes
                // sure of.
                const QImage image = theme->lists(path) ? theme->draw(path, sizeOf(path)) : drawPicture(path);
                // Also reached when a mapped icon could not be rendered; the line printed before
                // this one then names the icon file.
                if (image.isNull()) {
                    std::fprintf(stderr, "draw_resources: no way to draw %s: list it in the theme map\n",
                                 qPrintable(path));
                    return 1;
                }
                // The format is fixed, so the content is PNG whatever suffix the path has.
                written = image.save(target, "PNG");
            }
            if (!written) {
                std::fprintf(stderr, "draw_resources: cannot write %s\n", qPrintable(target));
                return 1;
            }
            ++drawn;
        }
    }
    // atEnd() is also true after a reader error, so broken XML ends the loop and shows up only
    // here. Pictures written before that stay in the output folder. The count catches well-formed
    // XML that lists no file.
    if (reader.hasError() || drawn == 0) {
        std::fprintf(stderr, "draw_resources: bad resource file %s\n", argv[1]);
        return 1;
    }
    return 0;
}

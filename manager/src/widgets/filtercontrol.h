#pragma once

// The filters page's editor of the device's pattern filter: a 16-byte
// pattern in which any byte may be a wildcard, shown as hexadecimal pairs
// and as characters side by side; the user types in either box and both
// follow at once. Every edit is announced through signal_filterChanged(),
// so the window can offer to send the new pattern.

#include <NerivoAPI.h>

#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QKeyEvent;
class QLineEdit;
class Ui_FilterControl;

class FilterControl : public QWidget {
    Q_OBJECT

public:
    explicit FilterControl(QWidget* parent = nullptr);
    ~FilterControl() override;

    static constexpr int kPatternLength = 16;

    // Shows the first `length` pattern bytes (the rest zero) and the mask.
    bool setFilter(const NerivoAPIDpiFilter& filter, int length);
    // Writes the pattern and the mask; the other fields are the caller's.
    void readFilter(NerivoAPIDpiFilter& filter) const;

    QString hexText() const;
    QString asciiText() const;

signals:
    void signal_filterChanged();

protected:
    bool eventFilter(QObject* obj, QEvent* event) override;

private:
    void parseHexText();
    bool hexKeyReleased(const QKeyEvent& key);
    bool textKeyReleased(const QKeyEvent& key);
    void setByteGiven(int index, bool given);
    void redraw();
    // Text that came by another road than the keys (paste, cut, the
    // context menu).
    void hexBoxEdited(const QString& text);
    void textBoxEdited(const QString& text);

    std::unique_ptr<Ui_FilterControl> ui;
    int32_t patternLength = kPatternLength;
    std::vector<uint8_t> patternBytes;
    uint32_t byteMask = 0;
};

#pragma once

// A translator that knows one context only and turns each of its non-empty
// texts into "T:" + the text.

#include <QByteArray>
#include <QString>
#include <QTranslator>

namespace manager_testing {

class ContextTranslator : public QTranslator {
public:
    explicit ContextTranslator(const char* context) : context_(context) {}
    QString translate(const char* context, const char* source, const char*, int) const override {
        return context_ == context && source != nullptr && *source != '\0' ? "T:" + QString(source) : QString();
    }
    bool isEmpty() const override { return false; }

private:
    QByteArray context_;
};

}  // namespace manager_testing

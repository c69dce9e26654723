// "Messages": the viewer's message log. Every LogMessage line ends up here,
// whether the window is shown or not.
#pragma once

#include <QStringList>
#include <QWidget>

class QPlainTextEdit;

class TMessageform : public QWidget {
public:
    // Installs the window as the sink of LogMessage; the destructor removes it.
    explicit TMessageform(QWidget* parent = nullptr);
    ~TMessageform() override;

    QPlainTextEdit* Memo1 = nullptr;

    // Appends one line (an empty text gives an empty line).
    void AddLine(const QString& text);
    // The log's lines as they stand (the user may have edited them).
    QStringList Lines() const;

protected:
    // Closing hides the window and unticks "View" > "Messages"; the lines stay.
    void closeEvent(QCloseEvent* event) override;

private:
    bool hasLines_ = false;
};

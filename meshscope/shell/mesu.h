// "Messages": the viewer's message log. Every LogMessage line ends up here,
// whether the window is shown or not.
#pragma once

#include <QStringList>
#include <QWidget>

class QPlainTextEdit;

class TMessageform : public QWidget {
    Q_OBJECT

public:
    // Installs the window as the sink of LogMessage; the destructor removes it.
    explicit TMessageform(QWidget* parent = nullptr);
    ~TMessageform() override;

    QPlainTextEdit* Memo1 = nullptr;

    // Appends one line (an empty text gives an empty line).
    void AddLine(const QString& text);
    // The log's lines as they stand (the user may have edited them).
    QStringList Lines() const;

signals:
    // The user closed the window (the main window unticks "View" > "Messages").
    void Closed();

protected:
    // Closing hides the window; the lines stay.
    void closeEvent(QCloseEvent* event) override;

private:
    bool hasLines_ = false;
};

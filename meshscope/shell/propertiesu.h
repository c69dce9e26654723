// "Model Properties": what `qormvm info` prints about the model on show
// (header, frames with their boxes, sequences, skins, GL command lists), each
// skin with its size and where the viewer found it. The text can be selected
// and copied.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "meshscope/gamedata/skins.h"

class QPlainTextEdit;
class QPushButton;

// The text for a model's bytes and the origins of its skins (by slot; a
// skin past them is noted as missing, one past the slot table as not
// drawn). Raises QorError when the bytes are not a model.
std::string ModelPropertiesText(std::span<const uint8_t> bytes, const std::vector<SkinOrigin>& origins);

class TPropertiesForm : public QWidget {
public:
    explicit TPropertiesForm(QWidget* parent = nullptr);

    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* CopyButton = nullptr;   // "Copy": the whole text to the clipboard
    QPushButton* CloseButton = nullptr;  // "Close"

    // Shows `text` (a model's properties; "" with no model), keeping the
    // place the text is scrolled to when the same model is shown again.
    void ShowText(const QString& text);

    // Called whenever the window is hidden (closed), for its place to be kept.
    std::function<void()> OnHidden;

protected:
    void hideEvent(QHideEvent* event) override;
};

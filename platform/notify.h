// Messages that the format code shows to the user ("Wrong model version: 3")
// without knowing about windows: the program installs a sink that shows the
// viewer's error box (title "Error", critical icon, one OK); tests install a
// recorder. Without a sink the text goes to standard error.
#pragma once

#include <functional>
#include <string>

void NotifyError(const std::string& text);

using NotifySink = std::function<void(const std::string& text)>;
void SetNotifySink(NotifySink sink);

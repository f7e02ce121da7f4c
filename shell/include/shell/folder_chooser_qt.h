#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace talven {

// The folder chooser of Button2: the program's dialog below, a scripted one in tests.
class FolderChooser {
public:
    virtual ~FolderChooser() = default;
    // The confirmed folder's path, without a trailing separator but for the root; nothing when
    // the user cancels.
    virtual std::optional<QString> Choose(QWidget* parent, const QString& label, const QString& startFolder) = 0;
};

// Qt's folder dialog: folders only, no new-folder button, modal over the whole program, opened at
// the starting folder when it names one.
class QtFolderChooser : public FolderChooser {
public:
    std::optional<QString> Choose(QWidget* parent, const QString& label, const QString& startFolder) override;
};

} // namespace talven

#pragma once

// The meter's view: writes the meter's values into the main window's fields and the compact
// window, and asks and tells through the window's boxes.

#include "app/call_session.h"
#include "engine/types.h"

#include <QString>
#include <memory>

class QWidget;

namespace varnoli {

class CompactWindowHooks;
class EndingFlag;
class MessageBoxes;
class TemplateWidget;
class WindowPlacement;

class MeterView : public CallView {
public:
    // All must outlive the view; compact is the window's slot for the compact window, empty
    // until it is made and when the dialogs layer has none.
    MeterView(QWidget& window, TemplateWidget& dialog, MessageBoxes& boxes,
              WindowPlacement& placement, const EndingFlag& ending,
              const std::unique_ptr<CompactWindowHooks>& compact);

    // The info field, at most 100 characters.
    void setInfoField(const QString& text);
    // Selects one of the six call-kind buttons.
    void selectZoneButton(int id);

    bool isHolidayBoxTicked() override;
    void tickHolidayBox() override;
    bool isButtonSelected(int id) override;
    void setButtonEnabled(int id, bool enabled) override;
    void setFieldText(int id, const std::string& text) override;
    std::string infoFieldText() override;
    void setInfoFieldText(const std::string& text) override;
    void showInformation(const std::string& text) override;
    void openCompactWindow() override;
    void showCompactValue(DisplayField field, const std::string& text) override;
    void raiseCompactWindow() override;
    std::optional<bool> askCreateLog(const QString& fullPath) override;

private:
    QWidget& m_window;
    TemplateWidget& m_dialog;
    MessageBoxes& m_boxes;
    WindowPlacement& m_placement;
    const EndingFlag& m_ending;
    const std::unique_ptr<CompactWindowHooks>& m_compact;
};

} // namespace varnoli

// SPDX-License-Identifier: Apache-2.0
// The window TOLVA6: builds the controls of the desk and forwards their events to the handlers.
#pragma once

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <array>
#include <map>
#include <memory>

#include "desk_widgets.h"
#include "tolva6/desk_layout.h"
#include "tolva6/tolva6_form.h"

namespace tolva6 {

class Tolva6Window final : public QMainWindow, public DeskControls {
  public:
    Tolva6Window(DeskPlatform& platform, CardLibrary& card);
    ~Tolva6Window() override;

    // Runs Form_Load; the caller shows the window afterwards (maximised, unless placed).
    void load();
    Tolva6Form& form() { return *form_; }
    QAction* menuItem(MenuItem item) const { return actions_.at(item); }
    QTimer& autoXMit() { return autoXMit_; }

    // DeskControls
    std::int16_t faderValue(int index) const override;
    void setFaderValue(int index, std::int16_t value) override;
    std::int16_t masterValue() const override;
    void setPatchText(int index, const std::string& text) override;
    void setOutputText(int index, const std::string& text) override;
    void setMenuEnabled(MenuItem item, bool enabled) override;
    void setMenuChecked(MenuItem item, bool checked) override;
    void setTimerEnabled(bool enabled) override;
    void setCaption(const std::string& caption) override;
    void endProgram() override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QWidget* createControl(QWidget* client, const layout::ControlLayout& control);
    void buildControl(QWidget* client, const layout::ControlLayout& control);
    void buildMenus();
    static QKeySequence qtShortcut(const layout::Shortcut& shortcut);
    void buildTabOrder();
    template <typename Handler>
    void dispatch(Handler&& handler) {
        if (closing_) return;
        form_->dispatch(std::forward<Handler>(handler));
        showCheckMarks();
    }
    // Hands the check marks the handlers set to the menu items that differ from them.
    void showCheckMarks();

    std::array<DeskTextField*, kChannels> patch_{};
    std::array<DeskTextField*, kChannels> ausgabe_{};
    std::array<DeskFader*, kChannels> fader_{};
    std::array<FlashButton*, kChannels> flash_{};
    DeskFader* master_ = nullptr;
    PictureBox* bild2_ = nullptr;
    std::map<MenuItem, QAction*> actions_;
    // The check marks as the handlers set them; a click must not toggle them by itself. They
    // reach the menu items only once a handler is done (or before the event loop waits): each
    // tick sets "DMX Stop" and then "DMX Start" back, which would otherwise redraw the menu
    // four times a tick for nothing.
    std::map<MenuItem, bool> checked_;
    bool checkMarksPending_ = false;
    QTimer autoXMit_;
    bool closing_ = false;
    std::unique_ptr<Tolva6Form> form_;
};

}  // namespace tolva6

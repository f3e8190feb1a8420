// SPDX-License-Identifier: Apache-2.0
// The window TOLVA6: layout in twips, colours, fonts, menus, tab order and event forwarding.
#include "tolva6_window.h"

#include <QAbstractEventDispatcher>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>

#include "pictures.h"
#include "tolva6/desk_texts.h"
#include "twips.h"

namespace tolva6 {

namespace {

constexpr int kStripLeft = 480;
constexpr int kStripPitch = 600;
constexpr int kClientWidth = 8145;
constexpr int kClientHeight = 5370;
constexpr int kTimerInterval = 50;

QFont sansSerif(double points, bool italic = false) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(points);
    font.setBold(true);
    font.setItalic(italic);
    return font;
}

void setColours(QWidget* widget, const QColor& back, const QColor& text) {
    QPalette palette = widget->palette();
    for (auto role : {QPalette::Base, QPalette::Window, QPalette::Button}) {
        palette.setColor(role, back);
    }
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
        palette.setColor(role, text);
    }
    widget->setPalette(palette);
    widget->setAutoFillBackground(back.alpha() != 0);
}

QLabel* label(QWidget* parent, const char* name, const QString& caption, Qt::Alignment align,
              const QColor& back, const QFont& font) {
    auto* widget = new QLabel(caption, parent);
    widget->setObjectName(name);
    widget->setAlignment(align);
    widget->setFont(font);
    setColours(widget, back, Qt::white);
    return widget;
}

QString indexed(const char* name, int index) {
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index);
}

}  // namespace

Tolva6Window::Tolva6Window(DeskPlatform& platform, CardLibrary& card) {
    setObjectName("TOLVA6");
    setWindowTitle(QString::fromUtf8(texts::kLoadCaption));
    setWindowIcon(QPixmap(pictures::programIcon()));
    form_ = std::make_unique<Tolva6Form>(*this, platform, card);

    auto* client = new QWidget(this);
    client->setObjectName("client");
    setColours(client, Qt::white, Qt::black);
    setCentralWidget(client);
    buildControls(client);
    buildMenus();
    buildTabOrder();

    autoXMit_.setObjectName("AutoXMit");
    autoXMit_.setInterval(kTimerInterval);
    connect(&autoXMit_, &QTimer::timeout, this,
            [this] { dispatch([this] { form_->AutoXMit_Timer(); }); });

    // Also before the event loop waits inside a handler, as in a message box: the menu then shows
    // the marks set so far.
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                &Tolva6Window::showCheckMarks);
    }

    const Twips twips(QGuiApplication::primaryScreen()->logicalDotsPerInch());
    resize(twips.px(kClientWidth), twips.px(kClientHeight) + menuBar()->sizeHint().height());
}

Tolva6Window::~Tolva6Window() {
    closing_ = true;
    autoXMit_.stop();
}

void Tolva6Window::buildControls(QWidget* client) {
    const Twips twips(QGuiApplication::primaryScreen()->logicalDotsPerInch());
    const QColor grey64(64, 64, 64);

    // Beneath everything: the rectangle, then the line and the labels drawn on it.
    auto* figur1 = new Shape(QColor(128, 128, 128), true, client);
    figur1->setObjectName("Figur1");
    figur1->setGeometry(twips.rect(180, 120, 7755, 5055));
    auto* linie3 = new Shape(Qt::black, false, client);
    linie3->setObjectName("Linie3");
    linie3->setGeometry(twips.px(360), twips.px(600), twips.px(7740 - 360), 1);

    auto* title =
        label(client, "Bezeichnung8", QStringLiteral("KVT Demo Pultrix 6-Kanal  Patchdemo"),
              Qt::AlignLeft | Qt::AlignVCenter, Qt::transparent, sansSerif(13.5, true));
    title->move(twips.px(360), twips.px(240));
    title->adjustSize();  // sized to its text
    label(client, "Label1", QStringLiteral("Ausgabekanal"), Qt::AlignCenter, grey64,
          sansSerif(8.25))
        ->setGeometry(twips.rect(4020, 960, 1335, 255));
    label(client, "Bezeichnung5", QStringLiteral("Ausgang %"), Qt::AlignCenter, grey64,
          sansSerif(8.25))
        ->setGeometry(twips.rect(4020, 1320, 1335, 255));
    label(client, "Bezeichnung9", QStringLiteral("MASTER"), Qt::AlignLeft | Qt::AlignVCenter,
          Qt::transparent, sansSerif(8.25))
        ->setGeometry(twips.rect(4500, 4560, 855, 255));

    for (int i = 0; i < kChannels; ++i) {
        const int left = kStripLeft + kStripPitch * i;
        const auto index = static_cast<std::int16_t>(i);

        auto* patch = new DeskTextField(client);
        patch->setObjectName(indexed("PATCH", i));
        patch->setGeometry(twips.rect(left, 960, 375, 255));
        patch->setFont(sansSerif(8.25));
        setColours(patch, QColor(192, 192, 192), QColor(192, 0, 0));
        patch->setToolTip(
            QStringLiteral("zeigt an, auf welchen DMX-Kanal der Fader geroutet wird"));
        patch->keyDown = [this, index](int key, int shift) {
            dispatch([&] { form_->PATCH_KeyDown(index, key, shift); });
        };
        patch_[i] = patch;

        auto* ausgabe = new DeskTextField(client);
        ausgabe->setObjectName(indexed("AUSGABE", i));
        ausgabe->setGeometry(twips.rect(left, 1320, 375, 255));
        ausgabe->setFont(sansSerif(8.25));
        setColours(ausgabe, grey64, Qt::white);
        ausgabe->setToolTip(QStringLiteral("Zeigt den aktuellen Ausgabewert in % an"));
        ausgabe_[i] = ausgabe;

        auto* fader = new DeskFader(client);
        fader->setObjectName(indexed("Fader", i));
        fader->setGeometry(twips.rect(left, 1680, 375, 2775));
        fader->setDeskValue(0);
        fader->change = [this, index] { dispatch([&] { form_->Fader_Change(index); }); };
        fader->scroll = [this, index] { dispatch([&] { form_->Fader_Scroll(index); }); };
        fader_[i] = fader;

        auto* flash = new FlashButton(QString::number(i + 1), client);
        flash->setObjectName(indexed("Flash", i));
        flash->setGeometry(twips.rect(left, 4560, 375, 375));
        flash->setFont(sansSerif(9.75));
        flash->setFace(QColor(0, 192, 0), Qt::black);
        flash->mouseDown = [this, index](int button, int shift, float x, float y) {
            dispatch([&] { form_->Flash_MouseDown(index, button, shift, x, y); });
        };
        flash->mouseUp = [this, index](int button, int shift, float x, float y) {
            dispatch([&] { form_->Flash_MouseUp(index, button, shift, x, y); });
        };
        flash_[i] = flash;
    }

    master_ = new DeskFader(client);
    master_->setObjectName("MASTER");
    master_->setGeometry(twips.rect(4740, 1680, 375, 2775));
    master_->setDeskValue(100);
    master_->change = [this] { dispatch([this] { form_->Master_Change(); }); };
    master_->scroll = [this] { dispatch([this] { form_->MASTER_Scroll(); }); };

    bild2_ = new PictureBox(QPixmap(pictures::banner()), client);
    bild2_->setObjectName("Bild2");
    bild2_->setGeometry(twips.rect(5460, 960, 2235, 435));
    setColours(bild2_, QColor(224, 224, 224), Qt::black);
    bild2_->setToolTip(QStringLiteral("Da fragen Sie mal, um eine DMX-Ausgabekarte zu bekommen!"));
    bild2_->click = [this] { dispatch([this] { form_->Bild2_Click(); }); };
}

QAction* Tolva6Window::addItem(QMenu* menu, MenuItem item, const QString& caption,
                               const QKeySequence& key, void (Tolva6Form::*handler)()) {
    QAction* action = menu->addAction(caption);
    action->setShortcut(key);
    action->setCheckable(item == MenuItem::DMXSTART || item == MenuItem::DMXSTOP);
    connect(action, &QAction::triggered, this, [this, action, item, handler] {
        // Qt toggles a checkable item on a click; only the handlers set check marks here.
        if (action->isCheckable()) action->setChecked(checked_[item]);
        dispatch([&] { (form_.get()->*handler)(); });
    });
    actions_[item] = action;
    return action;
}

void Tolva6Window::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&Datei"));
    file->setObjectName("File");
    addItem(file, MenuItem::Programmende, QStringLiteral("Ende"),
            QKeySequence(Qt::CTRL | Qt::Key_F4), &Tolva6Form::Programmende_Click);

    QMenu* dmx = menuBar()->addMenu(QStringLiteral("&DMX"));
    dmx->setObjectName("DMXMenu");
    addItem(dmx, MenuItem::DMXINIT, QStringLiteral("Karte &initalisieren"),
            QKeySequence(Qt::CTRL | Qt::Key_I), &Tolva6Form::DMXInit_Click);
    addItem(dmx, MenuItem::DMXSTART, QStringLiteral("DMX Start"), QKeySequence(Qt::Key_F5),
            &Tolva6Form::DMXSTART_Click);
    addItem(dmx, MenuItem::DMXSTOP, QStringLiteral("DMX Stop"), QKeySequence(Qt::Key_F6),
            &Tolva6Form::DMXSTOP_CLICK);

    QMenu* about = menuBar()->addMenu(QStringLiteral("Über..."));
    about->setObjectName("AboutAll");
    addItem(about, MenuItem::AboutProgram, QStringLiteral("Info zum Programm"),
            QKeySequence(Qt::Key_F7), &Tolva6Form::AboutProgram_Click);
    addItem(about, MenuItem::AboutCard, QStringLiteral("Info zur Karte"), QKeySequence(Qt::Key_F8),
            &Tolva6Form::AboutCard_Click);
}

void Tolva6Window::buildTabOrder() {
    // Labels take no focus; the rest, the banner among them, follow their tab indexes.
    std::vector<QWidget*> order = {fader_[0], flash_[0], master_, ausgabe_[0], bild2_};
    for (int i = 5; i >= 1; --i) order.push_back(flash_[i]);
    for (int i = 5; i >= 1; --i) order.push_back(fader_[i]);
    order.push_back(patch_[0]);
    for (int i = 1; i <= 5; ++i) order.push_back(ausgabe_[i]);
    for (int i = 1; i <= 5; ++i) order.push_back(patch_[i]);
    for (std::size_t n = 1; n < order.size(); ++n) setTabOrder(order[n - 1], order[n]);
    fader_[0]->setFocus(Qt::OtherFocusReason);
}

void Tolva6Window::load() {
    dispatch([this] { form_->Form_Load(); });
}

// --- DeskControls ---

std::int16_t Tolva6Window::faderValue(int index) const {
    return static_cast<std::int16_t>(fader_[index]->deskValue());
}

void Tolva6Window::setFaderValue(int index, std::int16_t value) {
    fader_[index]->setDeskValue(value);
}

std::int16_t Tolva6Window::masterValue() const {
    return static_cast<std::int16_t>(master_->deskValue());
}

void Tolva6Window::setPatchText(int index, const std::string& text) {
    patch_[index]->setText(QString::fromStdString(text));
}

void Tolva6Window::setOutputText(int index, const std::string& text) {
    ausgabe_[index]->setText(QString::fromStdString(text));
}

void Tolva6Window::setMenuEnabled(MenuItem item, bool enabled) {
    actions_.at(item)->setEnabled(enabled);
}

void Tolva6Window::setMenuChecked(MenuItem item, bool checked) {
    checked_[item] = checked;
    checkMarksPending_ = true;
}

void Tolva6Window::showCheckMarks() {
    if (!checkMarksPending_) return;
    checkMarksPending_ = false;
    for (const auto& [item, checked] : checked_) {
        QAction* action = actions_.at(item);
        if (action->isChecked() != checked) action->setChecked(checked);
    }
}

void Tolva6Window::setTimerEnabled(bool enabled) {
    // start() on a running timer starts a fresh interval.
    if (enabled)
        autoXMit_.start();
    else
        autoXMit_.stop();
}

void Tolva6Window::setCaption(const std::string& caption) {
    setWindowTitle(QString::fromStdString(caption));
}

void Tolva6Window::endProgram() {
    closing_ = true;
    autoXMit_.stop();
    close();
    QCoreApplication::quit();
}

void Tolva6Window::closeEvent(QCloseEvent* event) {
    // Closing by the frame, Alt+F4 or the system menu ends without the exit message and leaves
    // the card's output running.
    closing_ = true;
    autoXMit_.stop();
    event->accept();
    QCoreApplication::quit();
}

}  // namespace tolva6

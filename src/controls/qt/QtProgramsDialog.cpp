/*
 * Shows a component's rules in a list and turns the user's input into guarded calls on that
 * component. The widgets are made on the first Show; until then a Fill does nothing, and Make
 * later pulls in the rules and the selection itself. Handlers leave the list's lines alone and
 * only tell the component, whose rules come back through Fill. While Fill runs, filling_ keeps the
 * list's own signals from being taken for input. Lines stand in the order of the rules, so a
 * line's position serves as the rule's index.
 */
#include "controls/qt/QtProgramsDialog.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <string>
#include <utility>
#include <vector>

#include "controls/qt/QtText.h"

namespace kvl::qt {
namespace {

// The header labels in Make stand in this same order.
enum Column { kProgram, kSide, kWhen };

// The combo boxes' items, in their order.
constexpr SchemeSide kSides[] = {SchemeSide::Low, SchemeSide::High};
// Other code relies on these positions: Fill picks item 0 for Low and for InFront and item 1
// otherwise, TellFront disables item 0 of the when box, and the handlers accept only 0 and 1. A
// new order or a third entry has to be carried through to all of them.
constexpr RuleWhen kWhens[] = {RuleWhen::InFront, RuleWhen::Running};

// What a screen reader says of a rule's line as a whole.
QString LineText(const ProgramRule& rule) {
    return ToQt(rule.name) + QStringLiteral(": ") + ToQt(ProgramsDialog::SideText(rule.side)) +
           QStringLiteral(", ") + ToQt(ProgramsDialog::WhenText(rule.when));
}

// For "/usr/bin/foo" the last slash is at 8, so the name is what starts at 9, "foo". A path
// without a slash comes back whole, and one that ends in a slash gives an empty name.
std::string FileName(const QString& path) {
    const std::string text = path.toStdString();
    const std::size_t slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

// A window of its own, as the history's is: Esc closes it as the title bar's
// button does, and a close only hides it. (A dialog's hide would hand the
// activation back to the window before it, which closes a menu opened
// meanwhile.)
class ProgramsFrame final : public QWidget {
public:
    // Without this, closing the window could end the application when no other window is visible.
    ProgramsFrame() : QWidget(nullptr, Qt::Window) { setAttribute(Qt::WA_QuitOnClose, false); }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

// Screen readers hear the window as a window rather than as a plain pane.
QAccessibleInterface* ProgramsAccessible(const QString&, QObject* object) {
    // Qt asks the factory about objects of many kinds. The frame declares no Q_OBJECT, so its
    // class name reads QWidget, and the cast is what tells it from other widgets.
    if (auto* frame = dynamic_cast<ProgramsFrame*>(object))
        return new QAccessibleWidget(frame, QAccessible::Window);
    // Null lets Qt go on to its other factories.
    return nullptr;
}

// The Delete key in the list does what Remove does.
class DeleteKey final : public QObject {
public:
    // As a child of the list it filters, the object is deleted together with it.
    DeleteKey(QObject* parent, std::function<void()> press) : QObject(parent), press_(std::move(press)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Delete || key->modifiers() != Qt::NoModifier)
            return QObject::eventFilter(watched, event);
        press_();
        // True ends the key press here, so the list does not handle it as well.
        return true;
    }

private:
    std::function<void()> press_;
};

}  // namespace

ProgramsPeer::ProgramsPeer(ProgramsDialog& component, const QIcon& icon, IEventGuard& guard)
    : component_(component), guard_(guard), icon_(icon) {
    // No widget exists yet, and a Fill that arrives from now on returns at once.
    component_.SetPeer(this);
}

// Until then the dialog costs nothing but the peer: the component keeps the rules.
void ProgramsPeer::Make() {
    // Show calls this each time; only the first call builds anything.
    if (window_) return;
    // The static's initializer runs once in the process, however many peers are made.
    [[maybe_unused]] static const bool accessible = [] {
        QAccessible::installFactory(&ProgramsAccessible);
        return true;
    }();
    window_ = std::make_unique<ProgramsFrame>();
    QWidget& w = *window_;
    w.setWindowTitle(QString::fromUtf8(ProgramsDialog::kTitle));
    w.setWindowIcon(icon_);
    w.resize(ProgramsDialog::kClientWidth, ProgramsDialog::kClientHeight);

    auto* layout = new QVBoxLayout(&w);
    noFront_ = new QLabel(QString::fromUtf8(ProgramsDialog::kNoFront), &w);
    noFront_->setWordWrap(true);
    layout->addWidget(noFront_);

    auto* rulesLabel = new QLabel(QStringLiteral("Program ru&les:"), &w);
    layout->addWidget(rulesLabel);
    list_ = new QTreeWidget(&w);
    list_->setColumnCount(3);
    list_->setHeaderLabels({QStringLiteral("Program"), QStringLiteral("Side"), QStringLiteral("When")});
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setAllColumnsShowFocus(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setAccessibleName(QStringLiteral("Program rules"));
    list_->header()->setSectionResizeMode(kProgram, QHeaderView::Stretch);
    // A tree view stretches its last column by default; with that off, the spare width goes to the
    // program column.
    list_->header()->setStretchLastSection(false);
    // The label's mnemonic, Alt+L, moves the focus to its buddy, the list.
    rulesLabel->setBuddy(list_);
    layout->addWidget(list_, 1);

    auto* buttons = new QHBoxLayout;
    add_ = new QPushButton(QStringLiteral("&Add..."), &w);
    addRunning_ = new QPushButton(QStringLiteral("Add r&unning..."), &w);
    remove_ = new QPushButton(QStringLiteral("&Remove"), &w);
    for (QPushButton* b : {add_, addRunning_, remove_}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);

    auto* selected = new QGridLayout;
    auto* sideLabel = new QLabel(QStringLiteral("&Side:"), &w);
    side_ = new QComboBox(&w);
    for (const SchemeSide s : kSides) side_->addItem(ToQt(ProgramsDialog::SideText(s)));
    sideLabel->setBuddy(side_);
    auto* whenLabel = new QLabel(QStringLiteral("&When:"), &w);
    when_ = new QComboBox(&w);
    for (const RuleWhen r : kWhens) when_->addItem(ToQt(ProgramsDialog::WhenText(r)));
    whenLabel->setBuddy(when_);
    selected->addWidget(sideLabel, 0, 0);
    selected->addWidget(side_, 0, 1);
    selected->addWidget(whenLabel, 0, 2);
    selected->addWidget(when_, 0, 3);
    // Column 4 holds no widget and takes the spare width, which keeps the labels and boxes
    // together on the left.
    selected->setColumnStretch(4, 1);
    layout->addLayout(selected);

    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, &w);
    layout->addWidget(close);
    // The Close button has the reject role, so its click arrives as rejected.
    QObject::connect(close, &QDialogButtonBox::rejected, &w, &QWidget::close);

    QObject::connect(add_, &QPushButton::clicked, &w, [this] { AddFile(); });
    QObject::connect(addRunning_, &QPushButton::clicked, &w, [this] { AddRunning(); });
    QObject::connect(remove_, &QPushButton::clicked, &w, [this] {
        // The index is read before the edit and captured by value, since the component may refill
        // the list while the edit runs.
        const int index = Current();
        Edit([this, index] { component_.Remove(index); });
    });
    // Going through click() respects the button's state: while Fill has Remove disabled for want
    // of a selection, Delete does nothing either.
    list_->installEventFilter(new DeleteKey(list_, [this] { remove_->click(); }));
    QObject::connect(list_, &QTreeWidget::currentItemChanged, &w, [this] {
        if (filling_) return;
        const int index = Current();
        Edit([this, index] { component_.Select(index); });
    });
    // activated is sent for the user's choice and not for setCurrentIndex, so this handler and the
    // next need no check of filling_.
    QObject::connect(side_, &QComboBox::activated, &w, [this](int item) {
        const int index = Current();
        if (item < 0 || item >= 2) return;
        Edit([this, index, item] { component_.SetSide(index, kSides[item]); });
    });
    QObject::connect(when_, &QComboBox::activated, &w, [this](int item) {
        const int index = Current();
        if (item < 0 || item >= 2) return;
        Edit([this, index, item] { component_.SetWhen(index, kWhens[item]); });
    });
    w.setFocusProxy(list_);
    // This comes last because Fill touches the list, both boxes, Remove and the notice, and it
    // returns early unless window_ is set.
    Fill(component_.Rules(), component_.Selected());
}

ProgramsPeer::~ProgramsPeer() {
    // The component lets go of the peer while the widgets still exist; window_ and its children
    // are destroyed after this body.
    component_.SetPeer(nullptr);
}

QWidget* ProgramsPeer::Widget() const noexcept {
    return window_.get();
}

bool ProgramsPeer::Visible() const {
    return window_ && window_->isVisible();
}

// Returns -1 when no line is current. The list must exist, so this is for use after Make only.
int ProgramsPeer::Current() const {
    const QTreeWidgetItem* item = list_->currentItem();
    return item == nullptr ? -1 : list_->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item));
}

void ProgramsPeer::Edit(const std::function<void()>& change) {
    guard_.Call(change);
}

// The list is made again only when its lines changed, so that a reader's
// place and the column widths stay.
void ProgramsPeer::Fill(const std::vector<ProgramRule>& rules, int selected) {
    if (!window_) return;  // made with the component's rules
    // clear and setCurrentItem can send currentItemChanged, which would otherwise come back to the
    // component as a Select in the middle of the fill.
    filling_ = true;
    TellFront();
    // The counts are compared first: with 2 lines and 3 rules same is false at once and the loop
    // reads no line. With equal counts topLevelItem finds a line for each index, and the loop
    // stops at the first difference.
    bool same = list_->topLevelItemCount() == static_cast<int>(rules.size());
    for (std::size_t i = 0; same && i < rules.size(); ++i) {
        const QTreeWidgetItem* item = list_->topLevelItem(static_cast<int>(i));
        same = item->text(kProgram) == ToQt(rules[i].name) &&
               item->text(kSide) == ToQt(ProgramsDialog::SideText(rules[i].side)) &&
               item->text(kWhen) == ToQt(ProgramsDialog::WhenText(rules[i].when));
    }
    if (!same) {
        list_->clear();
        for (const ProgramRule& rule : rules) {
            // Constructing the item with the list as its parent appends it, which keeps lines and
            // rules in the same order.
            auto* item = new QTreeWidgetItem(list_);
            item->setText(kProgram, ToQt(rule.name));
            item->setText(kSide, ToQt(ProgramsDialog::SideText(rule.side)));
            item->setText(kWhen, ToQt(ProgramsDialog::WhenText(rule.when)));
            item->setData(kProgram, Qt::AccessibleDescriptionRole, LineText(rule));
            if (!rule.path.empty()) item->setToolTip(kProgram, ToQt(rule.path));
        }
    }
    // With 2 rules, 0 and 1 are valid; -1 or 2 means no selection. The check also makes the index
    // below safe to use on the vector.
    const bool any = selected >= 0 && selected < static_cast<int>(rules.size());
    if (any) {
        list_->setCurrentItem(list_->topLevelItem(selected));
        const ProgramRule& rule = rules[static_cast<std::size_t>(selected)];
        side_->setCurrentIndex(rule.side == SchemeSide::Low ? 0 : 1);
        when_->setCurrentIndex(rule.when == RuleWhen::InFront ? 0 : 1);
    } else {
        list_->setCurrentItem(nullptr);
        // An index of -1 leaves the box blank.
        side_->setCurrentIndex(-1);
        when_->setCurrentIndex(-1);
    }
    for (QWidget* w :
         {static_cast<QWidget*>(remove_), static_cast<QWidget*>(side_), static_cast<QWidget*>(when_)})
        w->setEnabled(any);
    filling_ = false;
}

void ProgramsPeer::AddFile() {
    QFileDialog pick(window_.get(), QStringLiteral("Add a program"), QStringLiteral("/usr/bin"));
    pick.setFileMode(QFileDialog::ExistingFile);
    pick.setAcceptMode(QFileDialog::AcceptOpen);
    // exec runs its own event loop until the dialog closes. A cancel leaves the rules as they
    // were.
    if (pick.exec() != QDialog::Accepted || pick.selectedFiles().isEmpty()) return;
    const QString path = pick.selectedFiles().first();
    IProgramWatchPort::Image image{path.toStdString(), FileName(path)};
    Edit([this, image] { component_.Add(image); });
}

void ProgramsPeer::AddRunning() {
    // If the guarded call assigns nothing, this stays empty and the message below is shown.
    std::vector<IProgramWatchPort::Image> running;
    guard_.Call([this, &running] { running = component_.RunningPrograms(); });
    if (running.empty()) {
        QMessageBox::information(window_.get(), QString::fromUtf8(ProgramsDialog::kTitle),
                                 QStringLiteral("No running program could be named."));
        return;
    }
    QStringList names;
    for (const IProgramWatchPort::Image& image : running) names << ToQt(image.name);
    bool ok = false;
    const QString name = QInputDialog::getItem(window_.get(), QStringLiteral("Add a running program"),
                                               QStringLiteral("&Program:"), names, 0, false, &ok);
    if (!ok) return;
    // getItem returns the chosen text rather than its position. names was filled in the order of
    // running, so a position in one holds for the other.
    const int at = static_cast<int>(names.indexOf(name));
    if (at < 0) return;
    const IProgramWatchPort::Image image = running[static_cast<std::size_t>(at)];
    Edit([this, image] { component_.Add(image); });
}

// The owner configures the component after the shell made the peer. Where
// no program in front is known, that is said, and no rule is made "in front"
// here; one stored so still shows as it is.
void ProgramsPeer::TellFront() {
    const bool known = component_.FrontKnown();
    noFront_->setVisible(!known);
    // A combo box uses a QStandardItemModel unless given another model. A disabled item cannot be
    // picked by the user, yet setCurrentIndex in Fill can still show it.
    if (auto* model = qobject_cast<QStandardItemModel*>(when_->model())) model->item(0)->setEnabled(known);
}

void ProgramsPeer::Show() {
    Make();
    // Asked again on each Show, since the answer may have changed while the window was hidden.
    TellFront();
    // Centred on the screen's work area the first time, as the main window is.
    if (!placed_) {
        // Later calls leave the window where the user put it. For a work area of 1920 by 1080 at
        // the origin, center() is (959, 539), so a window of 400 by 300 would go to (759, 389).
        placed_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            window_->move(screen->availableGeometry().center() -
                          QPoint(window_->width() / 2, window_->height() / 2));
    }
    // show() alone would leave a minimized window minimized.
    if (window_->isMinimized())
        window_->showNormal();
    else
        window_->show();
    // The window may already be open behind others, where show() changes nothing.
    window_->raise();
    window_->activateWindow();
    list_->setFocus();
}

}  // namespace kvl::qt

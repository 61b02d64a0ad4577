// The history window's Qt half, driven through its component as the form
// drives it: the window it brings up, the lines of its list and what screen
// readers get of them, the close that only hides it, the draws that cost
// nothing while it is hidden, and the graph as it is painted. Runs on Qt's
// offscreen platform.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QListWidget>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/HistoryWindow.h"
#include "controls/qt/QtHistoryWindow.h"

namespace kvl::test {
namespace {

HistoryPicture WithLines(std::vector<std::string> lines) {
    HistoryPicture picture;
    picture.lines = std::move(lines);
    return picture;
}

// One check every ten seconds over the whole span, oldest first, each as
// `at` makes it from its seconds ago.
HistoryPicture Checks(const std::function<HistoryPicture::Point(float)>& at) {
    HistoryPicture picture;
    for (int ago = HistoryPicture::kSpanSeconds; ago >= 0; ago -= 10)
        picture.points.push_back(at(float(ago)));
    return picture;
}

class History : public ::testing::Test {
protected:
    QWidget* Window() const { return peer->Widget(); }
    QListWidget* List() const { return Window()->findChild<QListWidget*>(); }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (int i = 0; i < List()->count(); ++i) lines.push_back(List()->item(i)->text().toStdString());
        return lines;
    }
    // The pane screen readers hear as the chart.
    QWidget* Graph() const {
        for (QWidget* w : Window()->findChildren<QWidget*>()) {
            QAccessibleInterface* said = QAccessible::queryAccessibleInterface(w);
            if (said != nullptr && said->role() == QAccessible::Chart) return w;
        }
        return nullptr;
    }
    std::string GraphSays() const {
        QWidget* graph = Graph();
        if (graph == nullptr) return "(no chart)";
        return QAccessible::queryAccessibleInterface(graph)->text(QAccessible::Description).toStdString();
    }
    // Runs the application's loop with `during` as its first event, until
    // it quits; `during` ends it with QCoreApplication::quit.
    static void RunLoop(const std::function<void()>& during) {
        QTimer::singleShot(0, during);
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::quit(); });
        guard.start(10000);
        QApplication::exec();
    }

    HistoryWindow component;
    std::unique_ptr<qt::HistoryPeer> peer = std::make_unique<qt::HistoryPeer>(component, QIcon());
};

// The owner's first picture is in it as it appears, in a window of its own
// that has the keyboard in its list.
TEST_F(History, ShowBringsUpAWindowOfItsOwnWithThePictureAndTheListFocused) {
    bool visibleWhileDrawn = true;
    component.OnShow = [&] {
        visibleWhileDrawn = component.Visible();
        component.Draw(WithLines({"second", "first"}));
    };
    EXPECT_FALSE(component.Visible());
    EXPECT_EQ(Window(), nullptr) << "nothing is made before the first showing";
    component.Show();
    EXPECT_FALSE(visibleWhileDrawn);
    EXPECT_TRUE(Window()->isVisible());
    EXPECT_TRUE(component.Visible());
    EXPECT_TRUE(Window()->isWindow());
    EXPECT_EQ(Window()->windowTitle().toStdString(), HistoryWindow::kTitle);
    EXPECT_EQ(Window()->size(), QSize(HistoryWindow::kClientWidth, HistoryWindow::kClientHeight));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"second", "first"}));
    EXPECT_EQ(Window()->focusWidget(), List());
}

// Each draw while it is shown puts its lines in the list, in their order;
// where the lines stay the same, or a newer one comes on top, the reader
// stays on the line it was on.
TEST_F(History, EachDrawWhileShownReplacesTheLinesAndKeepsTheReadersLine) {
    component.Show();
    const struct {
        std::vector<std::string> lines;
        int currentBefore;  // the line the reader moves to before the draw, or none (-1)
        int currentAfter;
    } draws[] = {
        {{"c", "b", "a"}, -1, 0}, {{"c", "b", "a"}, 1, 1}, {{"d", "c", "b", "a"}, 1, 2}, {{}, -1, -1},
        {{"e"}, -1, 0},
    };
    int step = 0;
    for (const auto& d : draws) {
        SCOPED_TRACE(step++);
        if (d.currentBefore >= 0) List()->setCurrentRow(d.currentBefore);
        const QListWidgetItem* kept = List()->currentItem();
        component.Draw(WithLines(d.lines));
        EXPECT_EQ(Lines(), d.lines);
        EXPECT_EQ(List()->currentRow(), d.currentAfter);
        if (d.lines.size() == 3 && d.currentBefore >= 0) {
            EXPECT_EQ(List()->currentItem(), kept) << "the same lines made the list again";
        }
    }
}

// The title bar's close and Esc hide the window and end nothing, even where
// the application would quit with its last window; Show brings it back.
class HistoryClose : public History, public ::testing::WithParamInterface<const char*> {
protected:
    void Close() {
        if (std::string(GetParam()) == "title bar") {
            Window()->close();
            return;
        }
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(List(), &escape);  // to where the focus is
    }
};

TEST_P(HistoryClose, HidesItAndEndsNothingAndShowBringsItBack) {
    QApplication::setQuitOnLastWindowClosed(true);
    bool hidden = false, runningAfterTheClose = false, shownAgain = false, focusedAgain = false;
    RunLoop([&] {
        component.Show();
        Close();
        hidden = !Window()->isVisible() && !component.Visible();
        QTimer::singleShot(50, [&] {
            runningAfterTheClose = true;
            component.Show();
            shownAgain = component.Visible();
            focusedAgain = Window()->focusWidget() == List();
            QCoreApplication::quit();
        });
    });
    QApplication::setQuitOnLastWindowClosed(false);
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(runningAfterTheClose) << "the close quit the application";
    EXPECT_TRUE(shownAgain);
    EXPECT_TRUE(focusedAgain);
}

INSTANTIATE_TEST_SUITE_P(Ways, HistoryClose, ::testing::Values("title bar", "Esc"), [](const auto& way) {
    return std::string(way.param) == "Esc" ? "Esc" : "TitleBar";
});

// Hidden, a draw touches no widget: the list's model hears nothing and the
// graph still says the old picture; the next Show puts in the last picture
// drawn. A peer made after the component drew shows that picture too.
TEST_F(History, ADrawWhileHiddenTouchesNoWidgetUntilTheNextShow) {
    HistoryPicture old = WithLines({"old"});
    old.points = {{0, 42, 20, 75, HistorySide::Low}};
    component.Draw(old);
    component.Show();
    const std::string oldSays = GraphSays();
    Window()->close();

    int modelChanges = 0;
    QAbstractItemModel* model = List()->model();
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        QObject::connect(model, signal, [&] { ++modelChanges; });
    QObject::connect(model, &QAbstractItemModel::dataChanged, [&] { ++modelChanges; });
    QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++modelChanges; });
    for (const char* line : {"newer", "newest"}) {
        HistoryPicture picture = WithLines({line, "old"});
        picture.points = {{0, 90, 20, 75, HistorySide::High}};
        component.Draw(picture);
    }
    EXPECT_EQ(modelChanges, 0);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"old"}));
    EXPECT_EQ(GraphSays(), oldSays);

    component.Show();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"newest", "old"}));
    EXPECT_NE(GraphSays(), oldSays);
    EXPECT_NE(GraphSays().find("load now 90%"), std::string::npos) << GraphSays();

    peer.reset();
    component.Draw(WithLines({"while no peer"}));
    peer = std::make_unique<qt::HistoryPeer>(component, QIcon());
    component.Show();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"while no peer"}));
}

// Through the accessibility bridge (AT-SPI on Linux) the list's items are
// the lines, the graph is a chart with a name and a description, and the
// window is a window.
TEST_F(History, ScreenReadersReachEachLineAndTheGraph) {
    const std::vector<std::string> lines = {"12:03:10 Balanced: load 81%", "12:01:00 Power saver: load 4%"};
    HistoryPicture picture = WithLines(lines);
    picture.points = {{30, 4, 20, 75, HistorySide::Low}, {0, 81, 20, 75, HistorySide::High}};
    picture.activations = {0};
    component.Draw(picture);
    component.Show();

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(List());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_FALSE(list->text(QAccessible::Name).isEmpty());
    ASSERT_EQ(list->childCount(), static_cast<int>(lines.size()));
    for (int i = 0; i < list->childCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list->child(i)->text(QAccessible::Name).toStdString(), lines[i]);
    }

    ASSERT_NE(Graph(), nullptr) << "no pane is a chart";
    QAccessibleInterface* graph = QAccessible::queryAccessibleInterface(Graph());
    EXPECT_FALSE(graph->text(QAccessible::Name).isEmpty());
    EXPECT_EQ(GraphSays(),
              "The last 10 minutes: load now 81%, low threshold 20%, high threshold 75%; 1 activation.");

    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(Window());
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name).toStdString(), HistoryWindow::kTitle);
}

// ---- the graph as it is painted ----

// The colour most of a column is: the ground or shade behind the lines.
QRgb Behind(const QImage& image, int x) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) ++counts[image.pixel(x, y)];
    return std::max_element(counts.begin(), counts.end(),
                            [](auto& a, auto& b) { return a.second < b.second; })
        ->first;
}

// How far along from `from` to `to` a colour lies, where it lies on the way
// between them (a blend of the two), or -1.
double Along(QColor colour, QColor from, QColor to) {
    std::vector<double> parts;
    const int c[] = {colour.red(), colour.green(), colour.blue()},
              f[] = {from.red(), from.green(), from.blue()}, t[] = {to.red(), to.green(), to.blue()};
    for (int i = 0; i < 3; ++i) {
        if (std::abs(t[i] - f[i]) < 40) continue;  // too close to tell
        parts.push_back(double(c[i] - f[i]) / (t[i] - f[i]));
    }
    if (parts.empty()) return -1;
    const auto [least, most] = std::minmax_element(parts.begin(), parts.end());
    return *most - *least < 0.05 ? parts.front() : -1;
}

class HistoryGraph : public History {
protected:
    void SetUp() override {
        component.Show();
        ASSERT_NE(Graph(), nullptr) << "no pane is a chart";
    }
    QImage Paint(const HistoryPicture& picture) {
        component.Draw(picture);
        if (!component.Visible()) component.Show();
        return Graph()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    QColor Role(QPalette::ColorRole role) const { return Graph()->palette().color(role); }
};

// Behind the lines each check's stretch is shaded by the side in force
// after it, none left as the ground; the shades are the palette's, light
// enough to keep the text colour readable on them.
TEST_F(HistoryGraph, TheBackgroundIsShadedByTheSideInForce) {
    const QImage image = Paint(Checks([](float ago) {
        const HistorySide side = ago > 400   ? HistorySide::None
                                 : ago > 200 ? HistorySide::High
                                             : HistorySide::Low;
        return HistoryPicture::Point{ago, 0, 0, 100, side};
    }));
    const int w = image.width();
    const QColor none = Behind(image, w * 20 / 100), high = Behind(image, w * 50 / 100),
                 low = Behind(image, w * 85 / 100);
    const QColor ground = Role(QPalette::Base);
    EXPECT_EQ(none, ground);
    EXPECT_NE(high, low);
    // The high side's the highlight, the low side's the text colour, each
    // blended lightly into the ground.
    const struct {
        const char* side;
        QColor shade;
        QPalette::ColorRole tint;
    } sides[] = {{"high", high, QPalette::Highlight}, {"low", low, QPalette::Text}};
    for (const auto& s : sides) {
        SCOPED_TRACE(s.side);
        const double along = Along(s.shade, ground, Role(s.tint));
        EXPECT_GT(along, 0.05) << s.shade.name().toStdString() << " is no blend of the ground and the tint";
        EXPECT_LT(along, 0.4) << "not light";
    }
}

// A mark at each activation, where its time falls across the plot (which
// the shade of a span all on one side shows), and nowhere else.
TEST_F(HistoryGraph, EachActivationIsMarkedAtItsTime) {
    HistoryPicture picture = Checks([](float ago) {
        return HistoryPicture::Point{ago, 0, 0, 100, HistorySide::High};
    });
    const QImage plain = Paint(picture);
    const QRgb high = Behind(plain, plain.width() / 2);
    int left = -1, right = -1;
    for (int x = 0; x < plain.width(); ++x)
        if (Behind(plain, x) == high) (left < 0 ? left : right) = x;
    ASSERT_GT(right, left + 100) << "no plot found";

    picture.activations = {450, 300, 120, 0};
    const QImage marked = Paint(picture);
    const QRgb ink = Role(QPalette::Text).rgb();
    std::vector<int> marks;
    for (int x = 0; x < marked.width(); ++x) {
        int inked = 0;
        for (int y = 0; y < marked.height(); ++y) inked += marked.pixel(x, y) == ink;
        if (inked > marked.height() / 2) marks.push_back(x);
    }
    ASSERT_EQ(marks.size(), picture.activations.size());
    for (std::size_t i = 0; i < marks.size(); ++i) {
        SCOPED_TRACE(picture.activations[i]);
        const double want = right - (right - left) * picture.activations[i] / HistoryPicture::kSpanSeconds;
        EXPECT_NEAR(marks[i], want, 1.5);
    }
}

// Each line alone off the plot's edges, against the same graph with every
// line on them: the load rising from none ten minutes ago to full now, and
// each threshold stepping halfway, when the set in force changed. What
// differs is the line; its mean row on the left and on the right of the
// middle says which way it goes.
TEST_F(HistoryGraph, TheLoadAndTheThresholdsArePlottedByTheirPercent) {
    using Point = HistoryPicture::Point;
    const QImage edges = Paint(Checks([](float ago) { return Point{ago, 0, 0, 100, HistorySide::None}; }));
    const struct {
        const char* line;
        std::function<Point(float)> at;
        bool rises;  // higher on the right
    } lines[] = {
        {"load",
         [](float ago) {
             return Point{ago, static_cast<std::int32_t>(100 - ago / 6), 0, 100, HistorySide::None};
         },
         true},
        {"low threshold",
         [](float ago) {
             return Point{ago, 0, ago > 300 ? 10 : 40, 100, HistorySide::None};
         },
         true},
        {"high threshold",
         [](float ago) {
             return Point{ago, 0, 0, ago > 300 ? 90 : 60, HistorySide::None};
         },
         false},
    };
    for (const auto& l : lines) {
        SCOPED_TRACE(l.line);
        const QImage image = Paint(Checks(l.at));
        ASSERT_EQ(image.size(), edges.size());
        auto meanRow = [&](int middle) {
            double rows = 0;
            int count = 0;
            for (int x = middle - 20; x < middle + 20; ++x)
                for (int y = 0; y < image.height(); ++y)
                    if (image.pixel(x, y) != edges.pixel(x, y)) rows += y, ++count;
            return count > 0 ? rows / count : -1.0;
        };
        const double left = meanRow(image.width() * 30 / 100), right = meanRow(image.width() * 70 / 100);
        ASSERT_GE(left, 0) << "not drawn on the left";
        ASSERT_GE(right, 0) << "not drawn on the right";
        EXPECT_NE(left < right, l.rises) << "rows " << left << " and " << right;
    }
}

}  // namespace
}  // namespace kvl::test

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The message pieces drawn from their records under the offscreen platform:
// ids, roles and names, the click signals, and a picture of all of them.

#include <QAccessible>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "support/view_fixture.hpp"
#include "view/pieces_map.hpp"

void qml_register_types_Velk();

namespace d = velk::desktop;
using velk::desktop::ui::attachment_map;
using velk::desktop::ui::reply_preview_map;
using velk::desktop::ui::sender_badge_map;

namespace {

constexpr const char* SCENE = R"(
import QtQuick
import Velk

Rectangle {
    width: 520; height: 420
    color: Theme.colors["ground"]
    property var badges: []
    property var replies: []
    property var files: []
    Column {
        x: 12; y: 12; spacing: 10
        Row { spacing: 10; Repeater { model: badges; SenderBadge { required property var modelData; piece: modelData } } }
        Repeater { model: replies; ReplyPreview { required property var modelData; piece: modelData } }
        Row { spacing: 10; Repeater { model: files; AttachmentBlock { required property var modelData; piece: modelData } } }
    }
}
)";

}  // namespace

class UiMessagePiecesTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QQuickView> view_;
  QQuickItem* item(const QString& name) { return velk::test::find_item(view_->contentItem(), name); }

 private slots:
  void initTestCase() {
    volatile auto keep = &qml_register_types_Velk;
    (void)keep;
    QAccessible::setActive(true);
    view_ = std::make_unique<QQuickView>();
    view_->engine()->addImportPath("qrc:/qt/qml");
    QQmlComponent component(view_->engine());
    component.setData(SCENE, QUrl("qrc:/message_pieces_test.qml"));
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    QObject* root = component.createWithInitialProperties({}, nullptr);
    QVERIFY2(root, qPrintable(component.errorString()));
    view_->setContent(QUrl(), &component, root);

    velk::chat::SenderLabel person{.name = "bob", .title = "", .owner_line = std::nullopt, .avatar = {}};
    person.avatar.value = velk::chat::SenderAvatar::Person{"bob"};
    velk::chat::SenderLabel app{.name = "VELK", .title = "", .owner_line = std::nullopt, .avatar = {}};
    app.avatar.value = velk::chat::SenderAvatar::App{"VELK", "velk"};
    velk::chat::SenderLabel agent{.name = "fixer", .title = "", .owner_line = std::nullopt, .avatar = {}};
    agent.avatar.value = velk::chat::SenderAvatar::Agent{"ada", "codex", "s1", 0.6f};
    root->setProperty("badges", QVariantList{sender_badge_map(d::sender_badge(person)),
                                             sender_badge_map(d::sender_badge(agent)),
                                             sender_badge_map(d::sender_badge(app))});
    d::ReplyPreviewView quoted{d::ReplyPreviewView::Quote{"quote:4", "m1", "bob", std::nullopt, "the first line"}, ""};
    d::ReplyPreviewView fallback{std::nullopt, std::string(d::REPLY_FALLBACK)};
    root->setProperty("replies", QVariantList{reply_preview_map(quoted), reply_preview_map(fallback)});
    velk::proto::File pic{.url = "https://w/p.png", .name = "p.png", .mime = "video/mp4", .size = 10,
                          .width = 320, .height = 200, .duration_ms = std::nullopt};
    velk::proto::File txt{.url = "https://w/t.txt", .name = "notes.txt", .mime = "text/plain", .size = 2048,
                          .width = std::nullopt, .height = std::nullopt, .duration_ms = std::nullopt};
    auto preview = std::make_shared<velk::proto::Preview>();
    preview->text = "1\n2\n3\n4\n5\n6\n7\n8\n9\n";
    d::SharedPreview shared = preview;
    d::PictureEntry failed{d::PictureEntry::Failed{}};
    root->setProperty("files", QVariantList{attachment_map(d::attachment_view(pic, nullptr, nullptr)),
                                            attachment_map(d::attachment_view(txt, nullptr, &shared)),
                                            attachment_map(d::attachment_view(pic, &failed, nullptr))});
    view_->show();
    QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
    velk::test::next_frame(view_.get());
  }

  void cleanupTestCase() { view_.reset(); }

  void pieces_carry_ids_roles_and_names() {
    struct Case {
      const char* id;
      QAccessible::Role role;
      const char* name;
    };
    const Case cases[] = {
        {"avatar:bob", QAccessible::Graphic, "bob"},
        {"avatar:fixer", QAccessible::Graphic, "fixer"},
        {"quote:4", QAccessible::Link, "↪ bob the first line"},
        {"file:https://w/p.png", QAccessible::Button, "Open picture"},
        {"file:https://w/t.txt", QAccessible::Button, "notes.txt"},
    };
    for (const Case& c : cases) {
      QQuickItem* it = item(c.id);
      QVERIFY2(it != nullptr, c.id);
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(it);
      QVERIFY(a != nullptr);
      QCOMPARE(a->role(), c.role);
      QCOMPARE(a->text(QAccessible::Name), QString::fromUtf8(c.name));
    }
    QVERIFY(item("reply-fallback") != nullptr);
  }

  void clicks_report_their_targets() {
    QQuickItem* quote = item("quote:4");
    QSignalSpy jumped(quote, SIGNAL(jump(QString)));
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, quote->mapToScene(QPointF(4, 4)).toPoint());
    QCOMPARE(jumped.count(), 1);
    QCOMPARE(jumped.at(0).at(0).toString(), QString("m1"));
    QQuickItem* file = item("file:https://w/t.txt");
    QSignalSpy opened(file, SIGNAL(openFile(QString)));
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, file->mapToScene(QPointF(20, 20)).toPoint());
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.at(0).at(0).toString(), QString("https://w/t.txt"));
    // The fallback does nothing on a click.
    QQuickItem* fallback = item("reply-fallback");
    QSignalSpy none(fallback, SIGNAL(jump(QString)));
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, fallback->mapToScene(QPointF(4, 4)).toPoint());
    QCOMPARE(none.count(), 0);
  }

  void a_look() {
    QImage shot = view_->grabWindow();
    QVERIFY(!shot.isNull());
    const QString path = QString(VELK_BINARY_DIR) + "/message_pieces.png";
    QVERIFY(shot.save(path));
  }
};

QTEST_MAIN(UiMessagePiecesTest)
#include "message_pieces_test.moc"

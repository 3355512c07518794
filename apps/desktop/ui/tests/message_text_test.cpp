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
#include "velk/chat/rich/rich_text.hpp"
#include "view/message_text.hpp"

void qml_register_types_Velk();

namespace view = velk::desktop::view;
using velk::chat::RichSpan;
using velk::chat::SpanKind;
using velk::desktop::ui::MessageText;

namespace {

constexpr const char* SCENE = R"(
import QtQuick
import Velk
Rectangle {
    width: 400; height: 200
    color: "white"
    MessageText { objectName: "text"; x: 10; y: 10; width: 380 }
}
)";

RichSpan span(SpanKind kind, const char* text, const char* target = "") {
  return {.kind = kind, .target = target, .text = text};
}

// "née https://one two @cc": a multi-byte character before a link, a
// second link and a handle.
view::InteractiveText fixture_text() {
  const std::vector<RichSpan> spans = {span(SpanKind::Text, "née "), span(SpanKind::Link, "one", "https://one"),
                                       span(SpanKind::Text, " "), span(SpanKind::Link, "bad", "javascript:alert(1)"),
                                       span(SpanKind::Text, " "), span(SpanKind::Handle, "@cc", "cc-ab12")};
  std::string text;
  for (const RichSpan& s : spans) text += s.text;
  return view::styled_runs("paragraph:0", text, spans);
}

}  // namespace

class UiMessageTextTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QQuickView> view_;
  MessageText* text_ = nullptr;

  // The window point of a byte's middle of line.
  QPoint at_byte(std::size_t byte) const {
    const QPointF p = text_->point_of(byte);
    return text_->mapToScene(QPointF(p.x() + 2, p.y() + text_->implicitHeight() / 2)).toPoint();
  }

 private slots:
  void initTestCase() {
    volatile auto keep = &qml_register_types_Velk;
    (void)keep;
    QAccessible::setActive(true);
    view_ = std::make_unique<QQuickView>();
    view_->engine()->addImportPath("qrc:/qt/qml");
    QQmlComponent component(view_->engine());
    component.setData(SCENE, QUrl("qrc:/message_text_test.qml"));
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    QObject* root = component.createWithInitialProperties({}, nullptr);
    QVERIFY2(root, qPrintable(component.errorString()));
    view_->setContent(QUrl(), &component, root);
    text_ = root->findChild<MessageText*>("text");
    QVERIFY(text_);
    text_->set_text(fixture_text());
    view_->show();
    QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
    velk::test::next_frame(view_.get());
  }

  void cleanupTestCase() { view_.reset(); }

  void plain_text_is_the_accessible_name() {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(text_);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::StaticText);
    QCOMPARE(iface->text(QAccessible::Name), QString::fromUtf8("née one bad @cc"));
    QVERIFY(text_->implicitHeight() > 0);
    velk::test::grab(view_.get(), "message-text");
  }

  // Bytes become UTF-16 positions only at the layout: "é" is two bytes and
  // one unit, so everything after it moves by one.
  void bytes_and_points_round_trip() {
    for (std::size_t byte : {0u, 1u, 3u, 5u, 9u, 14u}) {
      const QPointF p = text_->point_of(byte);
      QCOMPARE(text_->byte_at(QPointF(p.x() + 0.5, p.y() + 1)), byte);
    }
    QVERIFY(text_->point_of(5).x() > text_->point_of(3).x());
    // Inside "é" the position is the character's start.
    QCOMPARE(text_->point_of(2), text_->point_of(1));
    QCOMPARE(text_->byte_at(QPointF(379, 1)), text_->text().text.size());
  }

  void a_link_opens_on_press_and_release_inside_it() {
    QSignalSpy opened(text_, &MessageText::linkActivated);
    QTest::mousePress(view_.get(), Qt::LeftButton, {}, at_byte(5));
    QTest::mouseRelease(view_.get(), Qt::LeftButton, {}, at_byte(7));
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened[0][0].toString(), "https://one");

    // Released outside the link: nothing.
    QTest::mousePress(view_.get(), Qt::LeftButton, {}, at_byte(5));
    QTest::mouseRelease(view_.get(), Qt::LeftButton, {}, text_->mapToScene(QPointF(370, 5)).toPoint());
    QCOMPARE(opened.size(), 1);
  }

  void hovering_a_handle_shows_its_target() {
    QTest::mouseMove(view_.get(), at_byte(14));
    QTRY_COMPARE(text_->tooltip(), "cc-ab12");
    QTest::mouseMove(view_.get(), at_byte(1));
    QTRY_COMPARE(text_->tooltip(), QString());
  }
};

QTEST_MAIN(UiMessageTextTest)
#include "message_text_test.moc"

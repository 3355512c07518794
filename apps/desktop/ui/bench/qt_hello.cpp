// The first-frame baseline: a plain Qt Quick window of the client's size
// with one Text.

#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QQmlApplicationEngine engine;
  engine.loadData(R"(
import QtQuick
Window {
    width: 1200; height: 760; visible: true; title: "hello"
    Text { anchors.centerIn: parent; text: "hello"; font.pixelSize: 32 }
}
)");
  if (engine.rootObjects().isEmpty()) return 1;
  return app.exec();
}

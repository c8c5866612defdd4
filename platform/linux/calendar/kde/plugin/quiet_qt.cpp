#include "platform/linux/calendar/kde/plugin/quiet_qt.h"

#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

namespace platform::akonadi {
namespace {

void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

void silenceQt()
{
    // The rules spare the formatting of messages nobody reads; the handler
    // catches what the rules let through (fatal ones, qDebug without a
    // category).
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    qInstallMessageHandler(dropMessage);
}

}  // namespace platform::akonadi

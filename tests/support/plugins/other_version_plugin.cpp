// A plugin whose interface id is the program's but whose metadata names another version.
#include <QObject>

class OtherVersionPlugin : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.varnoli.Insight/3" FILE "other_version_plugin.json")
};

#include "other_version_plugin.moc"

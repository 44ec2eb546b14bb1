// A plugin of an earlier interface, as an old copy of the program left it.
#include <QObject>

class OldInterfacePlugin : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.varnoli.Insight/1" FILE "old_interface_plugin.json")
};

#include "old_interface_plugin.moc"

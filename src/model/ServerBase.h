#pragma once

#include <QString>

// Where the server keeps what it writes (CATALINA_BASE): its configuration
// with the shutdown secret, the web application, logs, compiled pages and
// temporary files. The home (CATALINA_HOME) holds its programs.
//
// A home this user may write is its own base, as in a build tree or an
// install of the user's own. A home installed for everyone (under /usr, owned
// by root) is not: each user then gets a base of their own,
// $XDG_DATA_HOME/brewdeck/server, made from the templates the home keeps
// (base-template: conf without its secret, and the web application), with
// its own secret and its logs in $XDG_STATE_HOME/brewdeck/logs.
namespace serverbase {

// The base for the home: the one decision, asked through
// ServerPaths::ofInstall. A home that does not exist is its own base: there
// is no server to run then, and nothing to make.
QString baseFor(const QString &tomcatHome);

// The user's own base, and the folder its logs link to.
QString userBase();
QString userLogs();

// The templates a home keeps for a user's base.
QString templatesOf(const QString &tomcatHome);

// Makes the user's base when it is missing (in a hidden folder beside it,
// renamed into place whole) and refreshes one that exists: the configuration
// is the templates' (each file replaced whole when its bytes differ; the
// shutdown secret kept), missing folders are made again, and nothing the
// user put in the web application is touched. Nothing to do when BASE is
// the home. Empty on success; otherwise why not, in the user's words, and
// nothing half-made is left.
QString prepare(const QString &tomcatHome, const QString &base);

// The shutdown secret leaves the base only through the stop script, to
// whatever holds the shutdown port when the script connects, a moment after
// the program looked. So a secret once handed to the script is not trusted
// again: a note in conf says so, and the next start gives the base a new one.

// Notes in BASE's conf that its secret went to the stop script.
void noteSecretSent(const QString &base);
// Gives BASE a new secret in conf/server.xml when its note says the secret
// went out, or no note says it never did (a base from before the note).
// Nothing to do for a server.xml without a secret. Empty on success;
// otherwise why not, in the user's words.
QString renewSentSecret(const QString &base);

} // namespace serverbase

// A resource directory with the files the service tests use, set as the
// host's catalogue directory for the test's lifetime.
#ifndef TESTS_HOST_HOST_RESOURCES_H
#define TESTS_HOST_HOST_RESOURCES_H

#include "message_catalog.h"
#include "test_directory.h"

// The display tests quote these texts word for word, so a change to one here must be made in their
// expectations too. %1 marks where the first insert goes.
class HostResources {
public:
  HostResources() {
    m_directory.write("moncli_msg.xml",
                      "<catalogue><text key=\"001E\">Not authorised.</text>"
                      "<text key=\"002I\">No nodes were found.</text>"
                      "<text key=\"005E\">Managed system %1 not found.</text></catalogue>");
    m_directory.write("usage.xml", "<catalogue><text key=\"001U\">Node</text>"
                                   "<text key=\"002U\">Product</text>"
                                   "<text key=\"Y\">yes</text>"
                                   "<text key=\"037U\">Enter r or u:</text>"
                                   "<text key=\"777W\">Careful with %1.</text></catalogue>");
    moncli::catalogues().setDirectories({m_directory.path()});
  }
  // Empties the search list while the directory still exists: a destructor's body runs before its
  // members are destroyed, so the shared catalogues do not keep its path.
  ~HostResources() { moncli::catalogues().setDirectories({}); }

private:
  TestDirectory m_directory;
};

#endif

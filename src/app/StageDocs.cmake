# Copies the documents and pictures of the documentation folder beside the
# executables; a missing folder or missing files leave "Docs" as it is (the
# window then shows "not found").
file(MAKE_DIRECTORY ${TARGET})
if(EXISTS ${SOURCE})
    file(COPY ${SOURCE}/ DESTINATION ${TARGET} FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
endif()

# Turns the SQL script IN into a C++ source OUT defining engine::sampleTableScript().
file(READ ${IN} content)
file(WRITE ${OUT} "namespace engine {\nconst char* sampleTableScript() {\n  return R\"almazisql(${content})almazisql\";\n}\n}  // namespace engine\n")

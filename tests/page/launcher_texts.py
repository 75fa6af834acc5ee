"""The launcher's texts, per language, as the page must show them."""

ENGLISH = {
    "opening": "Opening your workspace...",
    "ready": "Ready",
    "offline": "Tamblin couldn't connect. Check your internet connection, then try again.",
    "retry": "Try again",
    "status": "View status",
}
GERMAN = {
    "opening": "Dein Arbeitsbereich wird geöffnet...",
    "ready": "Bereit",
    "offline": "Tamblin konnte keine Verbindung herstellen. Prüfe deine Internetverbindung und versuche es erneut.",
    "retry": "Erneut versuchen",
    "status": "Status ansehen",
}
FRENCH = {
    "opening": "Ouverture de votre espace de travail...",
    "ready": "Prêt",
    "offline": "Tamblin n'a pas pu se connecter. Vérifiez votre connexion Internet, puis réessayez.",
    "retry": "Réessayer",
    "status": "Voir le statut",
}
